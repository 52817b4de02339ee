/*
 * Gives a test its own directory on disk, plus helpers that write and read whole files as raw
 * bytes.
 */
#pragma once
// A private temporary folder for one test, removed with everything in it.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace tessarin::tui_testing {

class TuiFolder {
public:
    TuiFolder() {
        // mkdtemp replaces the XXXXXX in place, so path_ is copied from the pattern only after the
        // call.
        std::string pattern = (std::filesystem::temp_directory_path() / "tessarin-tui-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~TuiFolder() {
        // With an error_code, a failed removal is not thrown out of the destructor, which would
        // terminate the test run.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would delete the directory while the other object still used it.
    TuiFolder(const TuiFolder&) = delete;
    TuiFolder& operator=(const TuiFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, just like an empty file.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tessarin::tui_testing
