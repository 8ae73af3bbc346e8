// raravoz-index -t on folders of real pictures drawn by ImageMagick: sizes, orientation,
// transparency, links, incremental runs, tidying and bad pictures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/sanitizers.h"
#include "tests/support/thumbnail_run.h"

namespace {

namespace fs = std::filesystem;
using raravoz::testing::Have;
using raravoz::testing::Output;
using raravoz::testing::Quote;
using raravoz::testing::ReadFile;
using raravoz::testing::RunShell;
using raravoz::testing::TempDir;
using Thumbnails = raravoz::testing::ThumbnailRun;

// A file as written: its inode and modification time. The record's time is left out, as a
// run with nothing to do may set it to mark the folder as seen; its bytes count instead.
struct FileId {
    ino_t inode = 0;
    std::int64_t mtime = 0;
    std::string bytes;
    bool operator==(const FileId&) const = default;
};
std::map<std::string, FileId> ThumbnailFiles(const fs::path& folder) {
    std::map<std::string, FileId> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat st {};
        ::stat(entry.path().c_str(), &st);
        const std::string name = entry.path().filename().string();
        files[name] =
            name == ".raravoz-thumbs"
                ? FileId{st.st_ino, 0, ReadFile(entry.path())}
                : FileId{st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, {}};
    }
    return files;
}

TEST_F(Thumbnails, FitTheBoxAtThePagesSizeKeepTransparencyAndLinkTheOriginal) {
    Draw("wide.jpg", "-size 400x300 plasma:red-blue");
    Draw("odd.jpg", "-size 301x201 xc:orange");
    Draw("tall.png", "-size 150x500 gradient:green-yellow");
    Draw("small.gif", "-size 50x30 xc:red");
    Draw("clear.png", "-size 300x200 xc:none -fill blue -draw 'rectangle 100,50 200,150'");
    Draw("deep.png", "-size 320x240 gradient: -depth 16");
    Draw("cmyk.jpg", "-size 320x240 plasma: -colorspace CMYK");
    Draw("moving.gif", "-delay 10 -size 240x120 xc:red xc:blue");
    Draw("plain.bmp", "-size 200x200 xc:orange");
    const Output run = Index("-t100 -p '*.jpg;*.png;*.gif;*.bmp'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    // The thumbnail's size and its dense version's (exactly twice it), none for a picture under
    // twice the box; one at twice the box exactly gets its own size. A small GIF that fits is
    // its own thumbnail.
    const std::map<std::string, std::pair<std::string, std::string>> expected = {
        {"wide.jpg", {"100x75", "200x150"}},  {"odd.jpg", {"100x67", "200x134"}},
        {"tall.png", {"30x100", "60x200"}},   {"small.gif", {"50x30", ""}},
        {"clear.png", {"100x67", "200x134"}}, {"deep.png", {"100x75", "200x150"}},
        {"cmyk.jpg", {"100x75", "200x150"}},  {"moving.gif", {"100x50", "200x100"}},
        {"plain.bmp", {"100x100", "200x200"}}};
    const auto cells = Cells();
    ASSERT_EQ(cells.size(), expected.size());
    std::size_t files = 2;  // the record and the lock
    for (const auto& [name, sizes] : expected) {
        const auto cell = cells.find(name);
        ASSERT_NE(cell, cells.end()) << name;
        const std::string extension = name == "clear.png" ? ".png" : ".jpg";
        const std::string thumbnail = name + extension;
        EXPECT_EQ(cell->second.size, sizes.first) << name;
        if (name == "small.gif") {
            EXPECT_EQ(cell->second.source, name);
            EXPECT_EQ(cell->second.dense, "");
            continue;
        }
        EXPECT_EQ(cell->second.source, "raravoz-thumbs/" + thumbnail);
        EXPECT_EQ(SizeOf(thumbs() / thumbnail), sizes.first) << name;
        EXPECT_FALSE(cell->second.lazy);
        const std::string dense = name + "@2x" + extension;
        if (sizes.second.empty()) {
            EXPECT_EQ(cell->second.dense, "") << name;
            EXPECT_FALSE(fs::exists(thumbs() / dense)) << name;
        } else {
            EXPECT_EQ(cell->second.dense, "raravoz-thumbs/" + dense) << name;
            EXPECT_EQ(SizeOf(thumbs() / dense), sizes.second) << name;
        }
        files += sizes.second.empty() ? 1 : 2;
    }
    EXPECT_EQ(static_cast<std::size_t>(
                  std::distance(fs::directory_iterator(thumbs()), fs::directory_iterator())),
              files);
    // Transparency stays: a corner is clear, the middle is blue and opaque.
    EXPECT_EQ(Pixel(thumbs() / "clear.png.png", "1,1"), "srgba(0,0,0,0)");
    EXPECT_EQ(Pixel(thumbs() / "clear.png.png", "50,33"), "srgba(0,0,255,1)");
    // An odd side's last row and column are the picture's colour too.
    for (const char* at : {"0,0", "99,0", "0,66", "99,66"}) {
        EXPECT_EQ(
            Tool("convert " + Quote((thumbs() / "odd.jpg.jpg").string()) + " -format '%[fx:p{" +
                 at + "}.r>0.95 && abs(p{" + at + "}.g-0.65)<0.05 && p{" + at + "}.b<0.05]' info:"),
            "1")
            << at;
    }
    // The CMYK picture becomes sRGB, the 16-bit one 8-bit.
    EXPECT_EQ(
        Tool("identify -format '%[colorspace] %z' " + Quote((thumbs() / "cmyk.jpg.jpg").string())),
        "sRGB 8");
    EXPECT_EQ(Tool("identify -format '%z' " + Quote((thumbs() / "deep.png.jpg").string())), "8");
}

// A picture with an embedded colour profile other than sRGB has its colours turned into sRGB:
// the red of sRGB stored as Display P3 numbers (234,51,35) is red again in every thumbnail, in
// JPEG (decoded by TurboJPEG) as in PNG (by libvips).
TEST_F(Thumbnails, ColoursOfAnEmbeddedProfileBecomeSrgb) {
    if (!Have("vips")) GTEST_SKIP() << "libvips' tool is not installed";
    const fs::path red = dir_.path() / "red.png";
    ASSERT_EQ(
        Tool("convert -size 400x300 xc:'rgb(255,0,0)' " + Quote(red.string()) + " && echo ok"),
        "ok\n");
    for (const char* name : {"p3.jpg", "p3.png"}) {
        const Output made = RunShell("vips icc_transform " + Quote(red.string()) + " " +
                                         Quote((pics() / name).string()) + " p3",
                                     dir_.path() / "vips.err");
        ASSERT_EQ(made.status, 0) << made.err;
    }
    ASSERT_EQ(Pixel(pics() / "p3.jpg", "10,10"), "srgb(234,51,35)");
    const Output run = Index("-t -p 'p3.*'");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* thumbnail : {"p3.jpg.jpg", "p3.jpg@2x.jpg", "p3.png.jpg", "p3.png@2x.jpg"}) {
        EXPECT_EQ(Tool("convert " + Quote((thumbs() / thumbnail).string()) +
                       " -format '%[fx:p{10,10}.r>0.97 && p{10,10}.g<0.05 && p{10,10}.b<0.05]' "
                       "info:"),
                  "1")
            << thumbnail << " is " << Pixel(thumbs() / thumbnail, "10,10");
    }
}

TEST_F(Thumbnails, UprightForEveryExifOrientation) {
    // Red in the top left corner of the stored picture; each orientation shows it elsewhere.
    Draw("base.png", "-size 200x100 xc:blue -fill red -draw 'rectangle 0,0 59,29'");
    const std::map<int, std::string> redCorner = {{1, "TL"}, {2, "TR"}, {3, "BR"}, {4, "BL"},
                                                  {5, "TL"}, {6, "TR"}, {7, "BR"}, {8, "BL"}};
    for (const auto& [orientation, corner] : redCorner) {
        for (const char* kind : {"jpg", "png"}) {
            const fs::path file = pics() / ("o" + std::to_string(orientation) + "." + kind);
            Draw(file.filename().string(), Quote((pics() / "base.png").string()));
            Tool("exiftool -q -overwrite_original -n -Orientation=" + std::to_string(orientation) +
                 " " + Quote(file.string()));
        }
    }
    fs::remove(pics() / "base.png");
    const Output run = Index("-t100 -p 'o*'");
    ASSERT_EQ(run.status, 0) << run.err;

    for (const auto& [orientation, corner] : redCorner) {
        for (const char* kind : {"jpg", "png"}) {
            const std::string name = "o" + std::to_string(orientation) + "." + kind;
            const fs::path thumbnail = thumbs() / (name + ".jpg");
            const bool turned = orientation >= 5;
            EXPECT_EQ(SizeOf(thumbnail), turned ? "50x100" : "100x50") << name;
            EXPECT_EQ(SizeOf(thumbs() / (name + "@2x.jpg")), turned ? "100x200" : "200x100")
                << name;
            const int w = turned ? 50 : 100, h = turned ? 100 : 50;
            // The four corners' colours in one call: red has much red and little blue.
            const std::string x = std::to_string(w - 4), y = std::to_string(h - 4);
            const std::string colours = Tool(
                "convert " + Quote(thumbnail.string()) + " -format '%[pixel:p{3,3}] %[pixel:p{" +
                x + ",3}] %[pixel:p{3," + y + "}] %[pixel:p{" + x + "," + y + "}]' info:");
            const std::regex colour("srgb\\((\\d+),(\\d+),(\\d+)\\)");
            std::string reds;
            const char* names[] = {"TL", "TR", "BL", "BR"};
            int k = 0;
            for (auto it = std::sregex_iterator(colours.begin(), colours.end(), colour);
                 it != std::sregex_iterator() && k < 4; ++it, ++k) {
                if (std::stoi((*it)[1]) > 200 && std::stoi((*it)[3]) < 60) reds += names[k];
            }
            EXPECT_EQ(reds, corner) << name << ": " << colours;
        }
    }
}

// An EXIF directory far into its segment still turns the picture: the header reader reads the
// whole segment, and a directory it cannot place is left to the decoder that reads all of it.
TEST_F(Thumbnails, ExifDirectoryFarIntoItsSegmentStillTurnsThePicture) {
    Draw("far.jpg", "-size 200x100 xc:blue -fill red -draw 'rectangle 0,0 59,29'");
    std::string jpeg = ReadFile(pics() / "far.jpg");
    // Big-endian TIFF data whose first directory, at 5000, holds orientation 6.
    std::string tiff = std::string("MM\0\x2a", 4) + std::string("\0\0\x13\x88", 4);
    tiff.resize(5000, '\0');
    tiff += std::string(
        "\0\x01"
        "\x01\x12"
        "\0\x03"
        "\0\0\0\x01"
        "\0\x06\0\0"
        "\0\0\0\0",
        18);
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    const std::size_t length = body.size() + 2;
    const std::string app1 = std::string("\xff\xe1", 2) + static_cast<char>(length >> 8) +
                             static_cast<char>(length & 0xff) + body;
    jpeg.insert(2, app1);
    std::ofstream(pics() / "far.jpg", std::ios::binary) << jpeg;
    const Output run = Index("-t100");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(SizeOf(thumbs() / "far.jpg.jpg"), "50x100");
    // Red, the stored picture's top left, shows at the top right once turned.
    const std::string corner = Tool("convert " + Quote((thumbs() / "far.jpg.jpg").string()) +
                                    " -format '%[pixel:p{46,3}]' info:");
    std::smatch rgb;
    ASSERT_TRUE(std::regex_match(corner, rgb, std::regex("srgb\\((\\d+),(\\d+),(\\d+)\\)")))
        << corner;
    EXPECT_TRUE(std::stoi(rgb[1]) > 200 && std::stoi(rgb[3]) < 60) << corner;
}

TEST_F(Thumbnails, IncrementalRunsRewriteNothingCurrentAndTidyTheRest) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) Draw(name, "-size 320x240 plasma:");
    Output run = Index("-v -t");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("3 pictures, thumbnails: 3 made, 0 kept, 0 removed"), std::string::npos)
        << run.out;
    EXPECT_EQ(SizeOf(thumbs() / "a.jpg.jpg"), "160x120");

    // Files that are not ours stay; a temporary left by a killed run goes, one a live run
    // holds locked stays.
    const std::string stale = ".a.jpg.jpg.0123456789ab.tmp", live = ".b.jpg.jpg.ba9876543210.tmp";
    std::ofstream(thumbs() / "notes.txt") << "mine";
    std::ofstream(thumbs() / stale) << "half";
    std::ofstream(thumbs() / live) << "half";
    const int held = ::open((thumbs() / live).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const auto before = ThumbnailFiles(thumbs());
    run = Index("-v -t");
    ::close(held);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("thumbnails: 0 made, 3 kept, 0 removed"), std::string::npos) << run.out;
    auto after = ThumbnailFiles(thumbs());
    EXPECT_EQ(after.count(stale), 0u);
    EXPECT_EQ(after.count(live), 1u);
    fs::remove(thumbs() / live);
    after[stale] = before.at(stale);
    EXPECT_EQ(after, before) << "a run with nothing changed rewrote a file";

    // A changed picture is remade, also when its new time is older; the others are kept.
    Draw("b.jpg", "-size 240x320 plasma:");
    Tool("touch -d '2001-01-01' " + Quote((pics() / "b.jpg").string()));
    // A removed picture loses its thumbnail.
    fs::remove(pics() / "c.jpg");
    run = Index("-v -t");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("2 pictures, thumbnails: 1 made, 1 kept, 1 removed"), std::string::npos)
        << run.out;
    after = ThumbnailFiles(thumbs());
    EXPECT_EQ(after.at("a.jpg.jpg"), before.at("a.jpg.jpg"));
    EXPECT_NE(after.at("b.jpg.jpg").inode, before.at("b.jpg.jpg").inode);
    EXPECT_EQ(SizeOf(thumbs() / "b.jpg.jpg"), "120x160");
    EXPECT_EQ(after.count("c.jpg.jpg"), 0u);
    EXPECT_EQ(after.count("notes.txt"), 1u);

    // Another size remakes every thumbnail, and the page gives the new sizes.
    run = Index("-v --thumbnails=64");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("thumbnails: 2 made, 0 kept, 0 removed"), std::string::npos) << run.out;
    EXPECT_EQ(SizeOf(thumbs() / "a.jpg.jpg"), "64x48");
    EXPECT_EQ(Cells().at("b.jpg").size, "48x64");

    // A thumbnail someone replaced is made again.
    std::ofstream(thumbs() / "other") << "";
    fs::rename(thumbs() / "other", thumbs() / "a.jpg.jpg");
    run = Index("-v -t64");
    EXPECT_NE(run.out.find("thumbnails: 1 made, 1 kept, 0 removed"), std::string::npos) << run.out;
    EXPECT_EQ(SizeOf(thumbs() / "a.jpg.jpg"), "64x48");
}

// A PNG whose header claims width x height pixels (30000x30000 by default), of a few bytes.
std::string HugePng(std::uint32_t width = 30000, std::uint32_t height = 30000) {
    const auto crc = [](const std::string& bytes) {
        std::uint32_t c = 0xFFFFFFFF;
        for (const char ch : bytes) {
            c ^= static_cast<unsigned char>(ch);
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
        }
        return ~c;
    };
    const auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    const auto chunk = [&](const std::string& type, const std::string& data) {
        return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc(type + data));
    };
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           chunk("IHDR", be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5)) +
           chunk("IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) +
           chunk("IEND", "");
}

// A dense version is part of its thumbnail: the record keeps its inode, so one replaced or
// gone has its thumbnail made again; dense versions of no current thumbnail are removed; a run
// with nothing changed rewrites neither.
TEST_F(Thumbnails, DenseVersionsAreRecordedRemadeAndTidied) {
    Draw("big.jpg", "-size 400x300 plasma:");
    Draw("small.jpg", "-size 150x100 xc:red");
    ASSERT_EQ(Index("-t100").status, 0);
    const fs::path dense = thumbs() / "big.jpg@2x.jpg";
    ASSERT_TRUE(fs::exists(dense));
    EXPECT_FALSE(fs::exists(thumbs() / "small.jpg@2x.jpg"));
    struct stat st {};
    ASSERT_EQ(::stat(dense.c_str(), &st), 0);
    const std::string record = ReadFile(thumbs() / ".raravoz-thumbs");
    EXPECT_TRUE(record.starts_with("raravoz-thumbs 5\n")) << record;
    EXPECT_NE(record.find(" " + std::to_string(st.st_ino) + " - - 7 0 big.jpg\n"),
              std::string::npos)
        << record;

    struct Case {
        const char* label;
        std::function<void()> change;
        const char* counts;
    };
    const Case cases[] = {
        {"dense version removed", [&] { fs::remove(dense); }, "1 made, 1 kept, 0 removed"},
        {"dense version replaced",
         [&] {
             // Made while the old one is there, so it is another file (a freed inode number
             // could come back).
             std::ofstream(thumbs() / "planted") << "planted";
             fs::rename(thumbs() / "planted", dense);
         },
         "1 made, 1 kept, 0 removed"},
        {"stale dense versions",
         [&] {
             std::ofstream(thumbs() / "small.jpg@2x.jpg") << "stale";
             std::ofstream(thumbs() / "gone.jpg@2x.jpg") << "stale";
             std::ofstream(thumbs() / "notes@2x.txt") << "not ours";
         },
         "0 made, 2 kept, 0 removed"},
    };
    for (const Case& c : cases) {
        c.change();
        const Output run = Index("-v -t100");
        ASSERT_EQ(run.status, 0) << c.label << run.err;
        EXPECT_NE(run.out.find(c.counts), std::string::npos) << c.label << run.out;
        EXPECT_EQ(SizeOf(dense), "200x150") << c.label;
        EXPECT_FALSE(fs::exists(thumbs() / "small.jpg@2x.jpg")) << c.label;
        EXPECT_FALSE(fs::exists(thumbs() / "gone.jpg@2x.jpg")) << c.label;
        EXPECT_EQ(Cells().at("big.jpg").dense, "raravoz-thumbs/big.jpg@2x.jpg") << c.label;
    }
    EXPECT_TRUE(fs::exists(thumbs() / "notes@2x.txt"));
    const auto before = ThumbnailFiles(thumbs());
    ASSERT_EQ(Index("-t100").status, 0);
    EXPECT_EQ(ThumbnailFiles(thumbs()), before) << "a run with nothing changed rewrote a file";
}

// JPEG thumbnails are encoded as libvips' jpegsave encodes the same pixels (quality 85, 4:2:0
// chroma, no metadata, optimal Huffman tables): byte for byte what its own tool gives, in colour
// and grey, for thumbnails at their pictures' own sizes (so the pixels are the picture's), a large
// one across many strips. The pictures are large in bytes (noise), so none is shown as itself.
TEST_F(Thumbnails, JpegThumbnailsAreTheBytesOfLibvipsJpegsave) {
    if (!Have("vips")) GTEST_SKIP() << "libvips' tool is not installed";
    Draw("colour.png", "-size 1200x900 plasma:red-blue");
    Draw("grey.png", "-size 400x300 plasma: +noise Random -colorspace Gray -depth 8");
    Draw("small.png", "-size 200x150 plasma:green-yellow +noise Random -depth 8");
    ASSERT_GT(fs::file_size(pics() / "small.png"), 64u << 10);
    ASSERT_GT(fs::file_size(pics() / "grey.png"), 64u << 10);
    const Output run = Index("-t600 -p '*.png'");
    ASSERT_EQ(run.status, 0) << run.err;
    // colour.png's dense version is at twice the box, the picture's own size.
    const std::map<std::string, std::string> thumbnails = {{"colour.png@2x.jpg", "colour.png"},
                                                           {"grey.png.jpg", "grey.png"},
                                                           {"small.png.jpg", "small.png"}};
    for (const auto& [thumbnail, picture] : thumbnails) {
        const fs::path expected = dir_.path() / ("expected-" + thumbnail);
        const Output made =
            RunShell("vips jpegsave " + Quote((pics() / picture).string()) + " " +
                         Quote(expected.string()) + " --Q 85 --strip --optimize-coding",
                     dir_.path() / "vips.err");
        ASSERT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(SizeOf(thumbs() / thumbnail), SizeOf(pics() / picture));
        EXPECT_TRUE(ReadFile(thumbs() / thumbnail) == ReadFile(expected))
            << thumbnail << " differs from libvips' own";
    }
    EXPECT_EQ(Tool("identify -format '%[channels]' " + Quote((thumbs() / "grey.png.jpg").string())),
              "gray");
}

TEST_F(Thumbnails, BadPicturesKeepTheirCellGetOneMessageAndExitOne) {
    Draw("good.jpg", "-size 320x240 plasma:");
    dir_.Write("pics/text.jpg", "this is not a picture\n");
    dir_.Write("pics/empty.gif", "");
    dir_.Write("pics/huge.png", HugePng());
    dir_.Write("pics/bad\nline\033[2J.jpg", "text");
    const std::map<std::string, std::string> reasons = {
        {"text.jpg", "not a picture"}, {"empty.gif", "empty"}, {"huge.png", "30000x30000 pixels"}};

    const Output run = Index("-t -p '*.jpg;*.gif;*.png' --lazy");
    EXPECT_EQ(run.status, 1);
    const auto cells = Cells();
    EXPECT_EQ(cells.size(), 5u);
    EXPECT_EQ(cells.at("good.jpg").source, "raravoz-thumbs/good.jpg.jpg");
    for (const auto& [name, reason] : reasons) {
        EXPECT_EQ(cells.at(name).source, name);
        EXPECT_TRUE(cells.at(name).lazy);
        const std::string head =
            "raravoz-index: Cannot make a thumbnail of " + (pics() / name).string() + ": ";
        const std::size_t at = run.err.find(head);
        ASSERT_NE(at, std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(head, at + 1), std::string::npos) << "twice: " << name;
        const std::string line = run.err.substr(at, run.err.find('\n', at) - at);
        EXPECT_NE(line.find(reason), std::string::npos) << line;
    }
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 4) << run.err;
    // A name with control characters is quoted, so it cannot forge a line or drive the terminal.
    EXPECT_NE(run.err.find("/bad\\nline\\033[2J.jpg\": it is not a picture"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find('\033'), std::string::npos);
    EXPECT_EQ(run.err.find('\r'), std::string::npos) << "progress on a pipe";
}

// Pictures cut short, refused or unreadable: each keeps a cell of its header's size fitted into
// the box (or the box), with -t as with -t --lazy, and one message; a JPEG or GIF cut short gets
// the thumbnail of what was read, the rest as the decoder fills it (grey for JPEG). The JPEG made
// whole again gets its whole thumbnail, and the run says nothing.
TEST_F(Thumbnails, PicturesCutShortOrUnreadableKeepTheirSize) {
    Draw("camera.jpg", "-size 4000x3000 gradient:red-blue -quality 90");
    Draw("frame.gif", "-size 300x200 plasma:");
    const std::string camera = ReadFile(pics() / "camera.jpg");
    const std::string gif = ReadFile(pics() / "frame.gif");
    fs::remove(pics() / "camera.jpg");
    fs::remove(pics() / "frame.gif");
    dir_.Write("pics/cut.jpg", camera.substr(0, camera.size() * 6 / 10));
    dir_.Write("pics/cut.gif", gif.substr(0, gif.size() / 3));
    dir_.Write("pics/over.png", HugePng(40000, 20000));
    dir_.Write("pics/noheader.jpg", "no header at all");
    struct Case {
        const char* name;
        const char* size;       // of the cell
        const char* thumbnail;  // its file, or "" for none
        const char* said;       // the message after the picture's path
    };
    std::vector<Case> cases = {
        {"cut.jpg", "160x120", "cut.jpg.jpg",
         " shows the part that could be read: it is truncated"},
        {"cut.gif", "160x107", "cut.gif.png",
         " shows the part that could be read: it is truncated"},
        {"over.png", "160x80", "", ": it has 40000x20000 pixels"},
        {"noheader.jpg", "160x160", "", ": it is not a picture in a format that can be read"}};
    // Past libheif's limit of 16384 pixels a side, where libvips can write one.
    if (Have("vips") &&
        Tool("vips black " + Quote((dir_.path() / "tall.v").string()) + " 16 17000 && vips " +
             "heifsave " + Quote((dir_.path() / "tall.v").string()) + " " +
             Quote((pics() / "tall.avif").string()) + " --compression av1 && echo ok") == "ok\n") {
        cases.push_back({"tall.avif", "1x160", "", ": "});
    }
    const std::string patterns = " -p '*.jpg;*.gif;*.png;*.avif'";
    for (const char* lazy : {"", " --lazy"}) {
        const Output run = Index("-t" + std::string(lazy) + patterns);
        EXPECT_EQ(run.status, 1) << lazy;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), static_cast<long>(cases.size()))
            << run.err;
        const auto cells = Cells();
        for (const Case& c : cases) {
            const auto& cell = cells.at(c.name);
            EXPECT_EQ(cell.size, c.size) << c.name << lazy;
            EXPECT_EQ(cell.lazy, *lazy != '\0') << c.name;
            const std::string path = (pics() / c.name).string();
            const std::size_t at = run.err.find(path + c.said);
            EXPECT_NE(at, std::string::npos) << c.name << lazy << ":\n" << run.err;
            EXPECT_EQ(run.err.find(path, at + 1), std::string::npos) << "twice: " << c.name;
            if (*c.thumbnail == '\0') {
                EXPECT_EQ(cell.source, c.name);
                EXPECT_EQ(run.err.rfind("raravoz-index: Cannot make a thumbnail of ", at), at - 42)
                    << c.name;
            } else {
                EXPECT_EQ(cell.source, std::string("raravoz-thumbs/") + c.thumbnail);
                EXPECT_EQ(SizeOf(thumbs() / c.thumbnail), c.size) << c.name;
            }
        }
    }
    // What was read shows; the rest of the JPEG is grey, of the GIF clear.
    const fs::path cutJpeg = thumbs() / "cut.jpg.jpg";
    EXPECT_EQ(Tool("convert " + Quote(cutJpeg.string()) +
                   " -format '%[fx:p{80,2}.r>0.6 && p{80,2}.b<0.4]' info:"),
              "1")
        << Pixel(cutJpeg, "80,2");
    EXPECT_EQ(Tool("convert " + Quote(cutJpeg.string()) +
                   " -format '%[fx:abs(p{80,117}.r-0.5)<0.03 && abs(p{80,117}.b-0.5)<0.03]' info:"),
              "1")
        << Pixel(cutJpeg, "80,117");
    EXPECT_EQ(SizeOf(thumbs() / "cut.jpg@2x.jpg"), "320x240");
    EXPECT_EQ(Pixel(thumbs() / "cut.gif.png", "80,100"), "srgba(0,0,0,0)");

    // The whole JPEG: made again, and nothing to say.
    struct stat before {};
    ASSERT_EQ(::stat(cutJpeg.c_str(), &before), 0);
    dir_.Write("pics/cut.jpg", camera);
    const Output whole = Index("-t --lazy -p cut.jpg");
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.err, "");
    struct stat after {};
    ASSERT_EQ(::stat(cutJpeg.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(Tool("convert " + Quote(cutJpeg.string()) +
                   " -format '%[fx:p{80,117}.b>0.8 && p{80,117}.r<0.2]' info:"),
              "1")
        << Pixel(cutJpeg, "80,117");
}

// The thumbnail's size is the nearest fit of the upright picture, its dense version exactly
// twice it, through each decoder; the page's cells give the same. A folder of an earlier
// version's record has its thumbnails made again, once.
TEST_F(Thumbnails, SizesAreTheNearestFitAndTheirDenseVersionsTwiceThat) {
    if (!Have("vips")) GTEST_SKIP() << "libvips' tool is not installed";
    Draw("portrait.jpg", "-size 308x410 plasma:");
    Draw("landscape.png", "-size 410x308 plasma: +noise Random");
    Draw("pixels.bmp", "-size 1x2 xc:red");
    Draw("box.bmp", "-size 160x100 xc:blue");
    Draw("twice.bmp", "-size 200x320 xc:green");
    ASSERT_EQ(Tool("vips black " + Quote((pics() / "tall.png").string()) + " 16 17000 && echo ok"),
              "ok\n");
    const std::map<std::string, std::pair<std::string, std::string>> expected = {
        {"portrait.jpg", {"120x160", "240x320"}},
        {"landscape.png", {"160x120", "320x240"}},
        {"pixels.bmp", {"1x2", ""}},
        {"box.bmp", {"160x100", ""}},
        {"twice.bmp", {"100x160", "200x320"}},
        {"tall.png", {"1x160", "2x320"}}};
    Output run = Index("-v -t -p '*.jpg;*.png;*.bmp'");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto cells = Cells();
    for (const auto& [name, sizes] : expected) {
        EXPECT_EQ(cells.at(name).size, sizes.first) << name;
        EXPECT_EQ(SizeOf(thumbs() / (name + ".jpg")), sizes.first) << name;
        EXPECT_EQ(SizeOf(thumbs() / (name + "@2x.jpg")), sizes.second) << name;
    }
    const fs::path record = thumbs() / ".raravoz-thumbs";
    std::string text = ReadFile(record);
    ASSERT_TRUE(text.starts_with("raravoz-thumbs 5\n")) << text;
    // Version 3's lines are version 5's without the metadata (none in these pictures).
    std::ofstream(record, std::ios::binary)
        << "raravoz-thumbs 3\n"
        << std::regex_replace(text.substr(17), std::regex(" - - "), " ");
    run = Index("-v -t -p '*.jpg;*.png;*.bmp'");
    EXPECT_NE(run.out.find("thumbnails: 6 made, 0 kept"), std::string::npos) << run.out;
    run = Index("-v -t -p '*.jpg;*.png;*.bmp'");
    EXPECT_NE(run.out.find("thumbnails: 0 made, 6 kept"), std::string::npos) << run.out;
}

// A JPEG decoded at a reduced scale still covers its dense version on both sides, where the
// short side's rounding asks one pixel more than the reduction that reaches the long side.
TEST_F(Thumbnails, ScaledJpegDecodesCoverTheRoundedShortSide) {
    Draw("wide.jpg", "-size 1920x1080 gradient:red-blue");
    const struct {
        const char* box;
        const char* size;
        const char* dense;
    } cases[] = {{"120", "120x68", "240x136"}, {"360", "360x203", "720x406"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        const Output run = Index(std::string("-t") + c.box);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(SizeOf(thumbs() / "wide.jpg.jpg"), c.size);
        EXPECT_EQ(SizeOf(thumbs() / "wide.jpg@2x.jpg"), c.dense);
    }
}

// A picture that fits the box and that every browser shows as it is (JPEG, PNG, GIF or WebP, one
// frame, upright, not CMYK, no other profile than sRGB, small in bytes) is its own thumbnail:
// no file, its own size, no SRCSET, noted in the record; a copy of an earlier run goes.
TEST_F(Thumbnails, SmallPicturesThatBrowsersShowAreTheirOwnThumbnails) {
    Draw("palette.gif", "-size 10x10 xc:red -fill blue -draw 'rectangle 0,0 4,4' -colors 4");
    Draw("small.png", "-size 60x40 plasma:");
    Draw("small.jpg", "-size 100x80 plasma:");
    Draw("moving.gif", "-delay 10 -size 50x50 xc:red xc:blue");
    Draw("turned.jpg", "-size 100x50 plasma:");
    Tool("exiftool -q -overwrite_original -n -Orientation=6 " +
         Quote((pics() / "turned.jpg").string()));
    Draw("cmyk.jpg", "-size 100x80 plasma: -colorspace CMYK");
    Draw("small.bmp", "-size 50x40 plasma:");
    Draw("noisy.png", "-size 150x150 plasma: +noise Random");
    ASSERT_GT(fs::file_size(pics() / "noisy.png"), 64u << 10);
    fs::create_directory(thumbs());
    std::ofstream(thumbs() / "palette.gif.jpg") << "an earlier run's thumbnail";
    const std::map<std::string, std::string> own = {
        {"palette.gif", "10x10"}, {"small.png", "60x40"}, {"small.jpg", "100x80"}};
    const std::map<std::string, std::string> copied = {{"moving.gif", "50x50"},
                                                       {"turned.jpg", "50x100"},
                                                       {"cmyk.jpg", "100x80"},
                                                       {"small.bmp", "50x40"},
                                                       {"noisy.png", "150x150"}};
    const std::string patterns = " -p '*.gif;*.png;*.jpg;*.bmp'";
    Output run = Index("-v -t" + patterns);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("thumbnails: 8 made, 0 kept, 1 removed"), std::string::npos) << run.out;
    const auto cells = Cells();
    for (const auto& [name, size] : own) {
        EXPECT_EQ(cells.at(name).source, name);
        EXPECT_EQ(cells.at(name).size, size) << name;
        EXPECT_EQ(cells.at(name).dense, "") << name;
        EXPECT_FALSE(fs::exists(thumbs() / (name + ".jpg"))) << name;
    }
    for (const auto& [name, size] : copied) {
        EXPECT_EQ(cells.at(name).source, "raravoz-thumbs/" + name + ".jpg");
        EXPECT_EQ(cells.at(name).size, size) << name;
        EXPECT_EQ(SizeOf(thumbs() / (name + ".jpg")), size) << name;
    }
    const std::string record = ReadFile(thumbs() / ".raravoz-thumbs");
    EXPECT_NE(record.find("\ns 160 10 10 "), std::string::npos) << record;
    // Noted: a second run reads none of them again, and rewrites nothing.
    const auto before = ThumbnailFiles(thumbs());
    const std::string page = ReadFile(pics() / "raravoz.htm");
    run = Index("-v -t" + patterns);
    EXPECT_NE(run.out.find("thumbnails: 0 made, 8 kept, 0 removed"), std::string::npos) << run.out;
    EXPECT_EQ(ThumbnailFiles(thumbs()), before);
    EXPECT_EQ(ReadFile(pics() / "raravoz.htm"), page);
}

// A 32-bit BMP with the common header of 40 bytes is opaque whatever its fourth bytes hold, as
// Windows and browsers show it; one with a V4 header's alpha mask keeps its transparency.
TEST_F(Thumbnails, ThirtyTwoBitBmpIsOpaqueUnderTheCommonHeader) {
    const auto le = [](std::uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
        return out;
    };
    // 32x8 pixels: the left half red, the right half green; the fourth byte of each pixel
    // 0, 0x40, 0x80 or 0xFF by row pairs.
    const auto bmp = [&](std::uint32_t header) {
        const std::uint32_t width = 32, height = 8, at = 14 + header;
        std::string info = le(header, 4) + le(width, 4) + le(height, 4) + le(1, 2) + le(32, 2) +
                           le(header == 40 ? 0 : 3, 4) + le(width * height * 4, 4) + le(2835, 4) +
                           le(2835, 4) + le(0, 4) + le(0, 4);
        if (header > 40) {
            info += le(0x00FF0000, 4) + le(0x0000FF00, 4) + le(0x000000FF, 4) + le(0xFF000000, 4) +
                    "BGRs" + std::string(header - 60, '\0');
        }
        std::string pixels;
        for (std::uint32_t y = 0; y < height; ++y) {
            const char fourth = "\x00\x40\x80\xff"[y / 2];
            for (std::uint32_t x = 0; x < width; ++x) {
                pixels +=
                    x < width / 2 ? std::string("\x20\x20\xe0", 3) : std::string("\x20\xe0\x20", 3);
                pixels += fourth;
            }
        }
        return "BM" + le(at + static_cast<std::uint32_t>(pixels.size()), 4) + le(0, 4) + le(at, 4) +
               info + pixels;
    };
    dir_.Write("pics/common.bmp", bmp(40));
    dir_.Write("pics/alpha.bmp", bmp(108));
    const Output run = Index("-t -p '*.bmp'");
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path common = thumbs() / "common.bmp.jpg";
    ASSERT_TRUE(fs::exists(common));
    for (const char* row : {"0", "3", "5", "7"}) {
        for (const auto& [x, red] : {std::pair{"4", true}, std::pair{"27", false}}) {
            const std::string at = std::string(x) + "," + row;
            const std::string main = red ? "r" : "g";
            EXPECT_EQ(Tool("convert " + Quote(common.string()) + " -format '%[fx:abs(p{" + at +
                           "}." + main + "-0.878)<0.05 && abs(p{" + at + "}.b-0.125)<0.05]' info:"),
                      "1")
                << at << ": " << Pixel(common, at);
        }
    }
    // Row 0 of the file is the picture's bottom row: clear under the V4 header's alpha mask.
    const fs::path alpha = thumbs() / "alpha.bmp.png";
    ASSERT_TRUE(fs::exists(alpha));
    EXPECT_EQ(
        Tool("convert " + Quote(alpha.string()) + " -format '%[fx:p{4,7}.a] %[fx:p{4,0}.a]' info:"),
        "0 1");
}

// Files whose content is not what their name says: the content decides, and only the formats
// of a page are decoded (no SVG, PDF or PostScript renderer is ever reached). Damaged files of
// every format give a short reason without their path or libraries' inner texts.
TEST_F(Thumbnails, ContentDecidesTheDecoderAndReasonsAreShort) {
    Draw("gif.gif", "-size 320x240 xc:red");
    Draw("bmp.bmp", "-size 64x48 xc:blue");
    fs::rename(pics() / "gif.gif", pics() / "gif.jpg");
    fs::rename(pics() / "bmp.bmp", pics() / "bmp.png");
    dir_.Write("pics/drawing.jpg",
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
               "<rect width=\"64\" height=\"64\" fill=\"red\"/></svg>");
    dir_.Write("pics/document.gif", "%PDF-1.4\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n");
    dir_.Write("pics/page.png", "%!PS-Adobe-3.0\nnewpath 0 0 moveto 10 10 lineto stroke\n");
    for (const char* kind : {"png", "gif", "bmp", "tif"}) {
        Draw(std::string("whole.") + kind, "-size 300x200 plasma:");
        const std::string bytes = ReadFile(pics() / (std::string("whole.") + kind));
        dir_.Write(std::string("pics/cut.") + kind, bytes.substr(0, bytes.size() / 3));
        fs::remove(pics() / (std::string("whole.") + kind));
    }
    const std::map<std::string, std::string> reasons = {
        {"drawing.jpg", "it holds an SVG or other XML document, not a picture"},
        {"document.gif", "it holds a PDF document, not a picture"},
        {"page.png", "it holds a PostScript document, not a picture"},
        {"cut.png", "it is truncated"},
        {"cut.bmp", "it is truncated"},
        {"cut.tif", "it is truncated"}};

    const Output run = Index("-t -p '*.jpg;*.gif;*.png;*.bmp;*.tif'");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(SizeOf(thumbs() / "gif.jpg.jpg"), "160x120");
    EXPECT_EQ(SizeOf(thumbs() / "bmp.png.jpg"), "64x48");
    for (const auto& [name, reason] : reasons) {
        const std::string head =
            "raravoz-index: Cannot make a thumbnail of " + (pics() / name).string() + ": ";
        const std::size_t at = run.err.find(head);
        ASSERT_NE(at, std::string::npos) << name << ":\n" << run.err;
        const std::string said =
            run.err.substr(at + head.size(), run.err.find('\n', at) - at - head.size());
        EXPECT_EQ(said.rfind(reason, 0), 0u) << name << ": " << said;
        EXPECT_EQ(Cells().at(name).source, name);
    }
    // A GIF cut short shows what was read (see PicturesCutShortOrUnreadableKeepTheirSize).
    EXPECT_NE(run.err.find("The thumbnail of " + (pics() / "cut.gif").string()), std::string::npos)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 7) << run.err;
}

// libvips keeps one error buffer for the whole process: pictures failing in it on many threads
// at once each still get their own reason, never another's or none.
TEST_F(Thumbnails, ManyPicturesFailingAtOnceEachGetTheirOwnReason) {
    Draw("whole.tif", "-size 300x200 plasma:");
    Draw("whole.png", "-size 300x200 plasma:");
    const std::string tif = ReadFile(pics() / "whole.tif");
    std::string png = ReadFile(pics() / "whole.png");
    png[png.find("IDAT") + 100] ^= '\xFF';  // whole, but its data fails its check
    fs::remove(pics() / "whole.tif");
    fs::remove(pics() / "whole.png");
    constexpr int kEach = 20;
    for (int i = 0; i < kEach; ++i) {
        dir_.Write("pics/cut" + std::to_string(i) + ".tif", tif.substr(0, tif.size() / 3));
        dir_.Write("pics/crc" + std::to_string(i) + ".png", png);
    }
    const Output run = Index("-t -j 16 -p '*.tif;*.png'");
    EXPECT_EQ(run.status, 1);
    std::map<std::string, int> reasons;  // "gif: reason" or "png: reason", and how often
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(": ", line.find(pics().string()));
        ASSERT_NE(colon, std::string::npos) << line;
        reasons[line.substr(colon - 3, 3) + line.substr(colon)]++;
    }
    EXPECT_EQ(reasons, (std::map<std::string, int>{{"tif: it is truncated", kEach},
                                                   {"png: libpng read error", kEach}}))
        << run.err;
}

// raravoz-index run in a child, with its peak memory and wall time; killed after a minute.
struct Measured {
    Output output;
    long peakMegabytes = 0;
    double seconds = 0;
};

Measured MeasureIndex(const std::vector<std::string>& args, const fs::path& errFile) {
    Measured m;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::FILE* err = std::freopen(errFile.c_str(), "w", stderr);
        std::FILE* out = std::freopen("/dev/null", "w", stdout);
        if (err == nullptr || out == nullptr) ::_exit(126);
        std::vector<char*> argv{const_cast<char*>(RARAVOZ_INDEX)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60))
            ::kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.peakMegabytes = usage.ru_maxrss / 1024;
    m.output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m.output.err = ReadFile(errFile);
    return m;
}

// Small files that claim huge pictures or many scans, or whose headers lie: each is a bad
// picture told from its header or from its decoder's view before any pixel, and the run stays
// under 1 GB and a few seconds at several jobs. Pictures that fit but take much memory
// (progressive JPEGs of 8192x8192, about 400 MB each) are decoded one at a time instead of all
// at once. Text chunks of hundreds of MB inflated are never read: the PNGs under a JPEG's name
// get their thumbnails.
TEST_F(Thumbnails, BombsOfMemoryAndTimeAreBadPicturesInBoundedMemoryAndTime) {
    if (!Have("python3")) GTEST_SKIP() << "python3 is not installed";
    Draw("small.jpg", "-size 64x64 plasma: -interlace JPEG -sampling-factor 1x1");
    const std::string bombs = std::string("python3 ") + RARAVOZ_MAKE_BOMBS + " ";
    const std::string small = Quote((pics() / "small.jpg").string());
    const auto make = [&](const std::string& args, const std::string& name) {
        const Output made = RunShell(bombs + args + " " + Quote((pics() / name).string()),
                                     dir_.path() / "tool.err");
        ASSERT_EQ(made.status, 0) << made.err;
    };
    make("jpeg-claim " + small + " 16384 16384", "claim.jpg");
    make("png-interlaced 16384 16384", "interlaced.png");
    make("gif 16384 16384", "claim.gif");
    make("jpeg-scans 8192 5000", "scans.jpg");
    for (const char* name : {"large1.jpg", "large2.jpg", "large3.jpg"}) {
        make("jpeg-claim " + small + " 8192 8192", name);
    }
    for (const char* name : {"holiday.jpg", "holiday2.jpg"}) make("png-text 8 40", name);
    make("tiff-repeated 3000000 4000", "repeated.tif");
    make("tiff-byte-size", "byte-size.tif");  // read as 4196 wide here, 100 by libtiff
    // An AVIF of 8000x8000 whose properties say 100x100, when libvips can write AV1 here.
    const fs::path honest = dir_.path() / "honest.avif";
    const bool avif = RunShell("vips black " + Quote((dir_.path() / "black.v").string()) +
                                   " 8000 8000 --bands 3 && vips heifsave " +
                                   Quote((dir_.path() / "black.v").string()) + " " +
                                   Quote(honest.string()) + " --compression av1 --effort 0",
                               dir_.path() / "tool.err")
                          .status == 0;
    if (avif) {
        make("avif-ispe " + Quote(honest.string()) + " 100 100", "lying.avif");
    } else {
        std::cout << "no AVIF of a lying size: libvips cannot write AV1 here\n";
    }
    fs::remove(pics() / "small.jpg");
    EXPECT_LT(fs::file_size(pics() / "claim.gif"), 40u);
    EXPECT_LT(fs::file_size(pics() / "interlaced.png"), 2u << 20);
    EXPECT_LT(fs::file_size(pics() / "holiday.jpg"), 1u << 20);
    EXPECT_LT(fs::file_size(pics() / "repeated.tif"), 1000u);

    std::map<std::string, std::string> reasons = {
        {"repeated.tif", "its TIFF header repeats the tag 256"},
        {"byte-size.tif", "its decoder reads it as 100x100 pixels, not the 4196x100 its header"},
        {"claim.jpg", "MB of memory to decode, more than"},
        {"interlaced.png", "MB of memory to decode, more than"},
        {"claim.gif", "MB of memory to decode, more than"},
        {"scans.jpg", "it is a JPEG of 5000 scans, more than the"},
        {"large1.jpg", "shows the part that could be read: it is truncated"},
        {"large2.jpg", "shows the part that could be read: it is truncated"},
        {"large3.jpg", "shows the part that could be read: it is truncated"}};
    if (avif) reasons["lying.avif"] = "its AV1 data is of 8000x8000 pixels, not the 100x100";
    for (const char* jobs : {"3", "8"}) {
        fs::remove_all(thumbs());
        const Measured run =
            MeasureIndex({"-t", "-j", jobs, "-p", "*.jpg;*.png;*.gif;*.tif;*.avif", pics()},
                         dir_.path() / "index.err");
        EXPECT_EQ(run.output.status, 1) << run.output.err;
        EXPECT_LT(run.peakMegabytes, 1024) << run.output.err;
        EXPECT_LT(run.seconds, 10.0);
        for (const auto& [name, reason] : reasons) {
            // Pictures cut short get the thumbnail of what could be read, and a line of their own.
            const std::string head =
                name.starts_with("large")
                    ? "raravoz-index: The thumbnail of " + (pics() / name).string() + " "
                    : "raravoz-index: Cannot make a thumbnail of " + (pics() / name).string() +
                          ": ";
            const std::size_t at = run.output.err.find(head);
            ASSERT_NE(at, std::string::npos) << jobs << " jobs, " << name << ":\n"
                                             << run.output.err;
            const std::string line = run.output.err.substr(at, run.output.err.find('\n', at) - at);
            EXPECT_NE(line.find(reason), std::string::npos) << line;
        }
        EXPECT_EQ(std::count(run.output.err.begin(), run.output.err.end(), '\n'),
                  static_cast<std::ptrdiff_t>(reasons.size()))
            << run.output.err;
        for (const char* name : {"holiday.jpg", "holiday2.jpg"}) {
            EXPECT_EQ(Cells().at(name).source, "raravoz-thumbs/" + std::string(name) + ".jpg");
        }
    }
}

// JPEGs of thousands of APP segments (160 MB each) fit the decode budget one at a time; what
// their decoders kept in many small blocks goes back to the system before the next one starts,
// so that eight threads do not each keep one's worth (they reached 1.5 GB).
TEST_F(Thumbnails, PicturesOfManySegmentsStayWithinTheBudgetAtManyJobs) {
    if (!Have("python3")) GTEST_SKIP() << "python3 is not installed";
    Draw("small.jpg", "-size 64x64 xc:red");
    const std::string small = Quote((pics() / "small.jpg").string());
    const std::string first = Quote((pics() / "m0.jpg").string());
    const Output made = RunShell(
        std::string("python3 ") + RARAVOZ_MAKE_BOMBS + " jpeg-markers " + small + " 2500 " + first,
        dir_.path() / "tool.err");
    ASSERT_EQ(made.status, 0) << made.err;
    fs::remove(pics() / "small.jpg");
    for (int i = 1; i < 8; ++i)
        fs::copy_file(pics() / "m0.jpg", pics() / ("m" + std::to_string(i) + ".jpg"));
    const Measured run = MeasureIndex({"-t", "-j", "8", pics()}, dir_.path() / "index.err");
    EXPECT_EQ(run.output.status, 0) << run.output.err;
    EXPECT_EQ(Cells().size(), 8u);
#if !RARAVOZ_UNDER_ASAN
    EXPECT_LT(run.peakMegabytes, 1024) << run.output.err;
#endif
}

// A picture named like another's dense version ("x.jpg@2x" beside "x.jpg") gets a thumbnail
// name of its own: every file is one picture's, and a second run has nothing to make.
TEST_F(Thumbnails, DenseVersionNamesAreNeverAnotherPicturesThumbnail) {
    Draw("x.jpg", "-size 400x300 xc:red");
    Draw("blue.jpg", "-size 400x300 xc:blue");
    fs::rename(pics() / "blue.jpg", pics() / "x.jpg@2x");
    fs::copy(pics() / "x.jpg@2x", pics() / "y.jpg@2x");  // no "y.jpg": the plain name
    const std::string patterns = "-p '*.jpg;*@2x' ";
    ASSERT_EQ(Index("-t " + patterns).status, 0);
    const auto cells = Cells();
    const auto& x = cells.at("x.jpg");
    const auto& x2 = cells.at("x.jpg@2x");
    EXPECT_EQ(x.dense, "raravoz-thumbs/x.jpg@2x.jpg");
    EXPECT_TRUE(x2.source.starts_with("raravoz-thumbs/x.jpg@2x~")) << x2.source;
    EXPECT_EQ(cells.at("y.jpg@2x").source, "raravoz-thumbs/y.jpg@2x.jpg");
    const std::set<std::string> files = {x.source, x.dense, x2.source, x2.dense};
    EXPECT_EQ(files.size(), 4u);
    const auto red = [&](const std::string& file) {
        return Tool("convert " + Quote((pics() / file).string()) +
                    " -format '%[fx:p{0,0}.r>p{0,0}.b]' info:") == "1";
    };
    EXPECT_TRUE(red(x.source) && red(x.dense));
    EXPECT_FALSE(red(x2.source) || red(x2.dense));
    const Output again = Index("-v -t " + patterns);
    EXPECT_NE(again.out.find("thumbnails: 0 made, 3 kept, 0 removed"), std::string::npos)
        << again.out;
}

// With -r -t each link to a subfolder shows its cover: its first picture's thumbnail, or its
// first subfolder's cover, through any number of levels and siblings.
TEST_F(Thumbnails, TreeCoversNameThumbnailsThatExist) {
    for (const char* folder : {"year/a", "year/b", "year/c"}) {
        fs::create_directories(pics() / folder);
        Draw(std::string(folder) + "/p.jpg", "-size 400x300 plasma:");
    }
    ASSERT_EQ(Index("-r -t100").status, 0);
    const std::string top = ReadFile(pics() / "raravoz.htm");
    const std::regex cover(
        "<A HREF=\"year/raravoz.htm\"><IMG SRC=\"([^\"]*)\" SRCSET=\"([^\" ]*) 2x\"");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(top, m, cover)) << top;
    EXPECT_EQ(m[1].str(), "year/a/raravoz-thumbs/p.jpg.jpg");
    EXPECT_EQ(m[2].str(), "year/a/raravoz-thumbs/p.jpg@2x.jpg");
    EXPECT_TRUE(fs::exists(pics() / m[1].str()));
    EXPECT_TRUE(fs::exists(pics() / m[2].str()));
    const std::string year = ReadFile(pics() / "year" / "raravoz.htm");
    for (const char* folder : {"a", "b", "c"}) {
        EXPECT_NE(year.find(std::string("<IMG SRC=\"") + folder + "/raravoz-thumbs/p.jpg.jpg\""),
                  std::string::npos)
            << year;
    }
}

// A thumbnail folder that cannot be used is one message for the folder, not one a picture; the
// page shows the pictures themselves.
TEST_F(Thumbnails, UnusableThumbnailFolderIsOneMessage) {
    Draw("a.jpg", "-size 64x48 xc:red");
    Draw("b.jpg", "-size 64x48 xc:blue");
    dir_.Write("pics/raravoz-thumbs", "a file");
    const Output run = Index("-t");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "raravoz-index: Cannot read the thumbnail folder " + thumbs().string() +
                           ": Not a directory\n");
    EXPECT_EQ(Cells().at("a.jpg").source, "a.jpg");
    EXPECT_EQ(Cells().at("b.jpg").source, "b.jpg");
}

TEST_F(Thumbnails, OptionalSizeIsAttachedAndLazyNeedsSizes) {
    Draw("a.jpg", "-size 320x240 plasma:");
    fs::create_directory(pics() / "200");
    // "-t 200": 200 is a folder, the size the default.
    Output run = RunShell("cd " + Quote(pics().string()) + " && " + RARAVOZ_INDEX + " -t 200 .",
                          dir_.path() / "index.err");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(pics() / "200" / "raravoz.htm"));
    EXPECT_EQ(Cells().at("a.jpg").size, "160x120");
    for (const char* form : {"-t200", "--thumbnails=200"}) {
        run = Index(form);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Cells().at("a.jpg").size, "200x150") << form;
    }

    run = Index("--lazy");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--lazy needs --thumbnails or --size"), std::string::npos) << run.err;
    for (const char* bad : {"-t15", "-t2049", "--thumbnails=big", "--thumbnails=", "-t -j0"}) {
        EXPECT_EQ(Index(bad).status, 2) << bad;
    }

    fs::remove_all(thumbs());
    run = Index("--lazy -s 90x120");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::exists(thumbs()));
    EXPECT_EQ(Cells().at("a.jpg").size, "120x90");
    EXPECT_TRUE(Cells().at("a.jpg").lazy);
}

}  // namespace
