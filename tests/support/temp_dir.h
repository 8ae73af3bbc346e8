#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/path_text.h"

namespace raravoz::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("raravoz-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder's path as UTF-8 text, as the core takes it.
    std::string text() const { return raravoz::TextFromPath(path_); }

    // Writes a file (bytes as given) at a name relative to the folder and gives its path.
    std::filesystem::path Write(const std::filesystem::path& name,
                                const std::string& bytes = "x") const {
        const auto file = path_ / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    // The same with the name given as UTF-8 text, whatever the system's narrow encoding.
    std::filesystem::path Write(const char* name, const std::string& bytes = "x") const {
        return Write(raravoz::PathFromText(name), bytes);
    }
    std::filesystem::path Write(const std::string& name, const std::string& bytes = "x") const {
        return Write(raravoz::PathFromText(name), bytes);
    }

  private:
    std::filesystem::path path_;
};

inline std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace raravoz::testing
