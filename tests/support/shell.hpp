#pragma once
// Outside tools in tests, through the shell: whether one is installed, and
// what a command line prints.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tessarin::testing_support {

/// Whether `program` is found on PATH.
inline bool have_program(const char* program) {
    const std::string cmd = std::string{"command -v "} + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

/// What `cmd`, run by the shell, writes to its standard output.
inline std::string shell_output(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    ::pclose(p);
    return out;
}

}  // namespace tessarin::testing_support
