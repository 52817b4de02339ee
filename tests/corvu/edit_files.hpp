#pragma once
// Helpers of the file-edit tests: whole-file reads and writes, permission
// bits, and the run of an independent reader (a Python script) on the files
// an edit wrote.

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace corvu::testing {

inline std::string edit_read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void edit_write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline unsigned edit_mode(const std::filesystem::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

/// Whether python3 can import `module`.
inline bool python_has(const std::string& module) {
    return std::system(("python3 -c 'import " + module + "' >/dev/null 2>&1").c_str()) == 0;
}

/// Runs tests/corvu/oracles/`script` with the paths as arguments; the exit
/// code 0 and nothing, or its output as the failure.
inline ::testing::AssertionResult run_oracle(const std::string& script,
                                             const std::vector<std::filesystem::path>& args) {
    std::string command = "python3 '" TESSARIN_SOURCE_DIR "/tests/corvu/oracles/" + script + "'";
    for (const auto& arg : args) command += " '" + arg.string() + "'";
    command += " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return ::testing::AssertionFailure() << "cannot run python3";
    std::string output;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
    const int status = ::pclose(pipe);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << script << " disagrees:\n" << output;
}

}  // namespace corvu::testing
