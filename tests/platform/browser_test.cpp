/*
 * Runs open_in_browser against a shell script that stands in for `xdg-open`. StubOpener writes the
 * script to a temporary folder and puts that folder first on PATH; the script leaves its findings
 * in a file or in its exit status, which the tests compare. PATH belongs to the whole process, so
 * each change is undone before the next one starts.
 */
#include "platform/browser.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

/// A folder with a stub `xdg-open` first on PATH for its lifetime.
class StubOpener {
public:
    explicit StubOpener(const std::string& script) {
        dir_ = fs::temp_directory_path() / ("tessarin-opener-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        const fs::path stub = dir_ / "xdg-open";
        // The temporary stream closes at the end of this statement, so the script is complete
        // before it can be run.
        std::ofstream(stub) << "#!/bin/sh\n" << script << "\n";
        ::chmod(stub.c_str(), 0755);
        const char* path = std::getenv("PATH");
        if (path) saved_path_ = path;
        ::setenv("PATH", (dir_.string() + ":" + saved_path_.value_or("/usr/bin:/bin")).c_str(), 1);
    }
    ~StubOpener() {
        if (saved_path_)
            ::setenv("PATH", saved_path_->c_str(), 1);
        else
            ::unsetenv("PATH");
        fs::remove_all(dir_);
    }
    fs::path dir() const { return dir_; }

private:
    fs::path dir_;
    std::optional<std::string> saved_path_;
};

std::string slurp_file(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Browser, TheOpenerGetsTheAddressAsItsOneArgumentWithoutOurStreams) {
    // Writes the argument count, each argument on its own line, and `notty` when stdin is no
    // terminal. A shell that split or expanded the address would change the first two.
    StubOpener stub(R"(out="$(dirname "$0")/argv"; printf '%s\n' "$#" "$@" >"$out"; [ -t 0 ] || echo notty >>"$out")");
    const std::string url = "https://example.com/device?a=1&b=$(touch /tmp/x); `id` 'q' \"d\"";
    ASSERT_TRUE(tessarin::platform::open_in_browser(url).has_value());
    EXPECT_EQ(slurp_file(stub.dir() / "argv"), "1\n" + url + "\nnotty\n");
}

TEST(Browser, AFailingOrMissingOpenerIsTheError) {
    {
        StubOpener stub("exit 4");
        EXPECT_EQ(tessarin::platform::open_in_browser("https://example.com").error(), "exit status: 4");
    }
    const char* path = std::getenv("PATH");
    const std::string saved = path ? path : "";
    ::setenv("PATH", "/nonexistent-tessarin", 1);
    const auto missing = tessarin::platform::open_in_browser("https://example.com");
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "No such file or directory");
}

}  // namespace
