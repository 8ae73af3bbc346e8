// Runs the real raravoz-index -t on a folder of pictures drawn by ImageMagick, and reads what it
// wrote: the page's cells and the thumbnails' sizes and colours.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "tests/support/temp_dir.h"

namespace raravoz::testing {

namespace fs = std::filesystem;

struct Output {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline Output RunShell(const std::string& command, const fs::path& errFile) {
    Output result;
    std::FILE* pipe = ::popen((command + " 2>" + Quote(errFile.string())).c_str(), "r");
    if (pipe == nullptr) return result;
    std::array<char, 4096> buffer{};
    for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        result.out.append(buffer.data(), got);
    }
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = ReadFile(errFile);
    return result;
}

inline bool Have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

class ThumbnailRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Have("convert") || !Have("identify") || !Have("exiftool")) {
            GTEST_SKIP() << "ImageMagick or exiftool is not installed";
        }
        fs::create_directory(pics());
    }
    fs::path pics() const { return dir_.path() / "pics"; }
    fs::path thumbs() const { return pics() / "raravoz-thumbs"; }

    // Draws a picture with ImageMagick: convert ARGS pics/NAME.
    void Draw(const std::string& name, const std::string& args) {
        const Output made = RunShell("convert " + args + " " + Quote((pics() / name).string()),
                                     dir_.path() / "tool.err");
        ASSERT_EQ(made.status, 0) << made.err;
    }
    std::string Tool(const std::string& command) {
        return RunShell(command, dir_.path() / "tool.err").out;
    }
    Output Index(const std::string& args) {
        return RunShell(std::string(RARAVOZ_INDEX) + " " + args + " " + Quote(pics().string()),
                        dir_.path() / "index.err");
    }
    // "WxH" of a picture file.
    std::string SizeOf(const fs::path& file) {
        return Tool("identify -format '%wx%h' " + Quote(file.string()));
    }
    // The colour ImageMagick reads at a pixel, as "srgba(...)"-style text.
    std::string Pixel(const fs::path& file, const std::string& at) {
        return Tool("convert " + Quote(file.string()) + " -format '%[pixel:p{" + at + "}]' info:");
    }

    // The page's cells: link target to the IMG's source and its size "WxH" (or "" unsized).
    struct Cell {
        std::string source;
        std::string size;
        bool lazy = false;
        std::string dense;  // the SRCSET's one URL, without its " 2x"; empty without SRCSET
    };
    std::map<std::string, Cell> Cells() {
        std::map<std::string, Cell> cells;
        const std::string page = ReadFile(pics() / "raravoz.htm");
        const std::regex cell(
            "<TD><A HREF=\"([^\"]*)\"><IMG SRC=\"([^\"]*)\"(?: SRCSET=\"([^\" ,]*) 2x\")?"
            "(?: HEIGHT= ?(-?\\d+) WIDTH= ?(-?\\d+))? "
            "ALIGN=MIDDLE BORDER=0( LOADING=LAZY)?></A></TD>\r\n");
        for (auto it = std::sregex_iterator(page.begin(), page.end(), cell);
             it != std::sregex_iterator(); ++it) {
            const std::smatch& m = *it;
            cells[m[1]] = Cell{m[2], m[4].matched ? m[5].str() + "x" + m[4].str() : "",
                               m[6].matched, m[3].str()};
        }
        return cells;
    }

    TempDir dir_;
};

}  // namespace raravoz::testing
