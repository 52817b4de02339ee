#pragma once
// A fresh folder under the system's temporary folder, removed with all it
// holds when the value goes; and helpers that fill it.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace corvu::testing {

/// The whole content of a file; empty when it cannot be read.
inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Writes a file as it stands, making its folder.
inline void write_bytes(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvu-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    /// Makes the folder `relative` with its parents; gives its path.
    std::filesystem::path folder(const std::filesystem::path& relative) const {
        std::filesystem::create_directories(path_ / relative);
        return path_ / relative;
    }

    /// Writes a file (making its folder), executable when asked.
    std::filesystem::path file(const std::filesystem::path& relative, bool executable = false) const {
        const auto full = path_ / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full) << "#!/bin/sh\n";
        using std::filesystem::perms;
        std::filesystem::permissions(full, executable ? perms::owner_all : perms::owner_read | perms::owner_write);
        return full;
    }

private:
    std::filesystem::path path_;
};

}  // namespace corvu::testing
