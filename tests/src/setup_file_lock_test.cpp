// The program's own lock and the harness library's meet on one lock file: a
// harness file locked by one is waited for by the other.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "corvu/file_steps.hpp"
#include "platform/clock.hpp"
#include "platform/env.hpp"
#include "src/config/lock.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A clock that stands still until told, and on the first wait lets the holder
// go and waits for it to end, so that the next try finds the lock free.
class ReleasingClock final : public tessarin::platform::Clock {
public:
    ReleasingClock(int release_fd, pid_t holder) : release_fd_(release_fd), holder_(holder) {}
    TimePoint now() const override { return now_; }
    void sleep_for(Duration duration) override {
        now_ += duration;
        if (holder_ < 0) return;
        (void)!::write(release_fd_, "x", 1);
        ::waitpid(holder_, &status, 0);
        holder_ = -1;
    }
    int status = -1;

private:
    TimePoint now_{};
    int release_fd_;
    pid_t holder_;
};

TEST(SetupFileLock, AHarnessFileLockedByTheProgramIsWaitedFor) {
    char pattern[] = "/tmp/setup-lock-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    const fs::path config = root / "config";
    const fs::path target = root / "proj" / ".vscode" / "mcp.json";
    fs::create_directories(target.parent_path());
    std::ofstream(target) << "{}";

    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        tessarin::platform::FakeEnvironment env;
        env.set("TESSARIN_CONFIG_DIR", config.string());
        auto lock = tessarin::config::lock_file(root / "proj" / "." / ".vscode" / "mcp.json", {}, env);
        (void)!::write(ready[1], lock ? "1" : "0", 1);
        char byte;
        (void)!::read(release[0], &byte, 1);
        ::_exit(lock ? 0 : 1);
    }
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, '1');

    tessarin::platform::ManualClock clock;
    const auto start = clock.now();
    auto refused = corvu::acquire_file_lock(config / "locks", target, &clock);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), corvu::InstallNote{corvu::InstallNote::FileLocked{target}});
    EXPECT_GE(clock.now() - start, 5s);

    ReleasingClock releasing(release[1], holder);
    auto taken = corvu::acquire_file_lock(config / "locks", target, &releasing);
    EXPECT_TRUE(taken);
    EXPECT_EQ(releasing.now() - ReleasingClock::TimePoint{}, 20ms);  // one wait, then free
    EXPECT_TRUE(WIFEXITED(releasing.status) && WEXITSTATUS(releasing.status) == 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
    fs::remove_all(root);
}

}  // namespace
