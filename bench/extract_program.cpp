// The updater's extraction on one archive, for timing beside tar and unzip:
// takes NAME out of ARCHIVE into OUT.
// Usage: extract_program ARCHIVE NAME OUT
#include <cstdio>
#include <filesystem>

#include "pavek/extract.hpp"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::filesystem::path archive = argv[1];
    const auto done = pavek::extract_binary(archive, archive.filename().string(), argv[2], argv[3]);
    if (!done) std::fprintf(stderr, "%s\n", pavek::update_error_text(done.error()).c_str());
    return done ? 0 : 1;
}
