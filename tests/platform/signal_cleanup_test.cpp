/*
 * Ends child processes by signals and checks from the parent what they left on disk and running.
 * The fixture gives each test its own temporary folder and a helper that forks, runs a body in the
 * child and raises the signal there. Since cleanup objects are made only in the child, the test
 * process keeps its own signal handling, and files are inspected after waitpid has returned.
 */
#include "platform/signal_cleanup.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process.hpp"
#include "tests/support/child_watch.hpp"

namespace {

namespace fs = std::filesystem;
namespace platform = tessarin::platform;
using platform::CleanupOnSignal;

class CleanupOnSignalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters, so the path has to sit in a
        // modifiable string, and `root_` is taken from it only afterwards.
        std::string templ = (fs::temp_directory_path() / "cleanup-on-signal-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        root_ = templ;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    /// Runs `body` in a child process that then raises `signal`; the signal
    /// that ended it, or 0 when it ended otherwise.
    template <class Body>
    int in_child_raising(int signal, Body body) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            body();
            ::raise(signal);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

    fs::path root_;
};

TEST_F(CleanupOnSignalTest, TheSignalsRemoveWhatIsHeldAndStillEndTheProcess) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const fs::path file = root_ / "half-made";
        const fs::path folder = root_ / "own-folder";
        const fs::path outside = root_ / "outside";
        std::ofstream(file) << "x";
        std::ofstream(outside) << "kept";
        fs::create_directories(folder);
        std::ofstream(folder / "archive") << "a";
        std::ofstream(folder / "program") << "p";
        fs::create_symlink(outside, folder / "link");
        const std::vector<std::string> sleeper{"sleep", "1000"};
        const auto group = platform::start_process(sleeper, {.null_stdio = true, .new_group = true});
        ASSERT_TRUE(group) << group.error();

        const int ended = in_child_raising(signal, [&] {
            // Static storage keeps the objects alive after the body returns. As locals they would
            // be destroyed before the signal is raised, and nothing would be held any more.
            static std::vector<CleanupOnSignal> held;
            held.push_back(CleanupOnSignal::file(file));
            held.push_back(CleanupOnSignal::folder(folder, ::open(folder.c_str(), O_RDONLY | O_DIRECTORY)));
            held.push_back(CleanupOnSignal::process_group(*group));
        });
        EXPECT_EQ(ended, signal);
        EXPECT_FALSE(fs::exists(file));
        // symlink_status does not follow links, so even a dangling link left under this name would
        // count as existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
        EXPECT_EQ(tessarin::platform::read_file(outside).value_or(""), "kept");  // a link's target stays
        EXPECT_TRUE(tessarin::testing_support::process_gone(*group));
        // The sleeper is a child of the test process, not of the forked one, so it has to be
        // reaped here.
        platform::kill_and_reap(*group);
    }
}

TEST_F(CleanupOnSignalTest, WhatWasForgottenStays) {
    const fs::path file = root_ / "finished";
    std::ofstream(file) << "x";
    const int ended = in_child_raising(SIGTERM, [&] {
        // Ownership passes from `held` to `moved` to `dropped`, whose scope ends before the signal
        // is raised. The file must outlive the signal, so neither the moved-from objects nor the
        // destroyed one may still have it registered.
        auto held = CleanupOnSignal::file(file);
        auto moved = std::move(held);
        { auto dropped = std::move(moved); }
    });
    EXPECT_EQ(ended, SIGTERM);
    EXPECT_TRUE(fs::exists(file));
}

}  // namespace
