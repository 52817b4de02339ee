#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using tessarin::platform::ProcessOptions;
using tessarin::platform::run_process;

std::vector<std::string> shell(const std::string& script) { return {"sh", "-c", script}; }

TEST(Process, ReportsHowTheChildEnded) {
    struct Case {
        std::vector<std::string> argv;
        bool ok;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{"true"}, true, "exit status: 0"},
        {shell("exit 3"), false, "exit status: 3"},
        {shell("kill -9 $$"), false, "signal: 9"},
    };
    for (const auto& c : cases) {
        const auto ended = run_process(c.argv);
        ASSERT_TRUE(ended) << c.argv.back() << ": " << ended.error();
        EXPECT_EQ(ended->success(), c.ok) << c.argv.back();
        EXPECT_EQ(ended->describe(), c.text) << c.argv.back();
    }
}

TEST(Process, AMissingProgramIsTheSystemsError) {
    EXPECT_EQ(run_process(std::vector<std::string>{"tessarin-no-such-program"}).error(), "No such file or directory");
    EXPECT_FALSE(run_process(std::vector<std::string>{}));
}

TEST(Process, ArgumentsReachTheChildAsTheyAreWithoutAShell) {
    const auto out = std::filesystem::temp_directory_path() / ("tessarin-process-" + std::to_string(::getpid()));
    const std::string word = "a b;$(echo x)'\"";
    const auto ended =
        run_process(std::vector<std::string>{"sh", "-c", "printf %s \"$1\" > \"$2\"", "sh", word, out.string()});
    ASSERT_TRUE(ended && ended->success());
    std::ifstream in(out);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, word);
    std::filesystem::remove(out);
}

TEST(Process, TheChildInheritsNoFurtherDescriptorAndCanHaveNullStdioAndItsOwnSession) {
    const int leaked = ::open("/dev/null", O_RDONLY);  // no close-on-exec
    ASSERT_GE(leaked, 3);
    const std::string fd = std::to_string(leaked);
    EXPECT_TRUE(run_process(shell("[ ! -e /proc/self/fd/" + fd + " ]"))->success());
    ::close(leaked);

    ProcessOptions quiet;
    quiet.null_stdio = true;
    EXPECT_TRUE(run_process(shell("[ \"$(readlink /proc/$$/fd/1)\" = /dev/null ] && "
                                  "[ \"$(readlink /proc/$$/fd/0)\" = /dev/null ]"),
                            quiet)
                    ->success());

    ProcessOptions alone;
    alone.new_session = true;
    // Field 6 of /proc/PID/stat is the session id.
    const std::string own_session = "[ \"$(cut -d' ' -f6 /proc/$$/stat)\" = \"$$\" ]";
    EXPECT_TRUE(run_process(shell(own_session), alone)->success());
    EXPECT_FALSE(run_process(shell(own_session))->success());
}

}  // namespace
