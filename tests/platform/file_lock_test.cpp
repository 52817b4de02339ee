/*
 * Tests the lock that lets processes take turns at one file, from the hash of a path through the
 * name of the lock file to the lock itself. The name has to be the same for each spelling of a
 * path, or two holders would lock different files and not notice each other. The lock lasts as
 * long as the object that acquire_file_lock returns, so blocks in the tests decide when it is
 * released. The last test uses child processes to show that updates are kept and that a holder's
 * end frees the lock.
 */
#include "platform/file_lock.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/atomic_write.hpp"
#include "platform/clock.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tessarin::platform::acquire_file_lock;
using tessarin::platform::FileLockError;
using tessarin::platform::FileLockOptions;
using tessarin::platform::lock_file_name;
using tessarin::platform::lock_path_hash;
using tessarin::platform::ManualClock;
using tessarin::platform::siphash13;

FileLockOptions waiting(std::chrono::milliseconds give_up, tessarin::platform::Clock* clock = nullptr) {
    FileLockOptions options;
    options.give_up_after = give_up;
    options.clock = clock;
    return options;
}

class FileLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("file-lock-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Only named here, not created: acquire_file_lock has to make both `config` and `locks`,
        // and a test checks the modes it gives them.
        locks_ = dir_ / "config" / "locks";
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir_;
    fs::path locks_;
};

// SipHash reads its input in words of eight bytes. The lengths 1, 3, 8 and 16 cover a partial
// word, one full word and two.
TEST(SipHash13, MatchesKnownDigests) {
    // Digests of the same function with a zero key, as another implementation gives them.
    EXPECT_EQ(siphash13("a"), 0x407448d2b89b1813ULL);
    EXPECT_EQ(siphash13("abc"), 0xc03bc3a0042630f2ULL);
    EXPECT_EQ(siphash13("abcdefgh"), 0x3f7b849c0b8e35eaULL);
    EXPECT_EQ(siphash13("hello world, sip"), 0x7fc0b9d0d55312c4ULL);
}

// A `.` component, a doubled slash and a slash at the end do not change the hash; another last
// component does.
TEST(LockPathHash, SpellingsOfOnePathAgree) {
    const std::uint64_t h = lock_path_hash("/home/u/.config/tessarin/config.toml");
    EXPECT_EQ(lock_path_hash("/home/u/./.config//tessarin/config.toml"), h);
    EXPECT_EQ(lock_path_hash("/home/u/.config/tessarin/config.toml/"), h);
    EXPECT_NE(lock_path_hash("/home/u/.config/tessarin/credentials.toml"), h);
    // Component boundaries count: the same bytes cut differently differ.
    EXPECT_NE(lock_path_hash("/ab/c"), lock_path_hash("/a/bc"));
}

TEST_F(FileLockTest, NameIsStableWhetherTheFileExistsOrNot) {
    fs::create_directories(dir_ / "cfg" / "sub");
    const fs::path file = dir_ / "cfg" / "config.toml";
    const std::string before = lock_file_name(file);
    // The 33 characters are `config.toml.` with 12, the hash as 16 lowercase hex digits, and
    // `.lock` with 5.
    EXPECT_TRUE(before.starts_with("config.toml.") && before.ends_with(".lock") && before.size() == 33 &&
                before.substr(12, 16).find_first_not_of("0123456789abcdef") == std::string::npos)
        << before;
    std::ofstream(file) << "x = 1\n";
    EXPECT_EQ(lock_file_name(file), before);
    EXPECT_EQ(lock_file_name(dir_ / "cfg" / "sub" / ".." / "." / "config.toml"), before);
    // Through a linked folder, and through a link to the file itself.
    fs::create_directory_symlink(dir_ / "cfg", dir_ / "alias");
    EXPECT_EQ(lock_file_name(dir_ / "alias" / "config.toml"), before);
    fs::create_symlink(file, dir_ / "link.toml");
    // The name starts with `config.toml`, not `link.toml`, so the link has to be followed before
    // the file name is taken.
    EXPECT_EQ(lock_file_name(dir_ / "link.toml"), before);
    // Relative and absolute spellings.
    const fs::path cwd = fs::current_path();
    // The working folder belongs to the whole process, so it is put back right after the relative
    // path is tried.
    fs::current_path(dir_);
    EXPECT_EQ(lock_file_name("cfg/config.toml"), before);
    fs::current_path(cwd);
    // The byte 0xFF is not valid UTF-8; the name carries U+FFFD, the bytes EF BF BD, in its place.
    EXPECT_TRUE(lock_file_name(dir_ / "bad\xFFname").starts_with("bad\xEF\xBF\xBDname."));
}

TEST_F(FileLockTest, LockFolderIsMadePrivateAndTheLockFileStaysEmpty) {
    const fs::path target = dir_ / "config" / "config.toml";  // does not exist yet
    {
        auto lock = acquire_file_lock(locks_, target);
        ASSERT_TRUE(lock);
        EXPECT_EQ(lock->lock_file(), locks_ / lock_file_name(target));
        struct stat st;
        ASSERT_EQ(::stat(locks_.c_str(), &st), 0);
        // The mask 0077 picks the bits of group and others, all of which must be clear.
        EXPECT_EQ(st.st_mode & 0077, 0u);
        ASSERT_EQ(::stat((dir_ / "config").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0077, 0u);
    }
    const fs::path lock_file = locks_ / lock_file_name(target);
    ASSERT_TRUE(fs::exists(lock_file));
    EXPECT_EQ(fs::file_size(lock_file), 0u);
    auto again = acquire_file_lock(locks_, target, waiting(0ms));
    EXPECT_TRUE(again);  // released, reused at once
}

TEST_F(FileLockTest, SecondHolderInTheSameProcessWaitsThenGivesUp) {
    const fs::path target = dir_ / "config.toml";
    {
        auto first = acquire_file_lock(locks_, target);
        ASSERT_TRUE(first);
        ManualClock clock;
        const auto start = clock.now();
        // Both requests come from one process, so the lock must also keep out a second holder
        // there, not just other processes.
        auto second = acquire_file_lock(locks_, target, waiting(5000ms, &clock));
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error().kind, FileLockError::Kind::Locked);
        EXPECT_EQ(second.error().path, target);  // the path as the caller gave it
        // Tries 20 ms apart until 5 s have passed.
        EXPECT_GE(clock.now() - start, 5000ms);
        // With tries 20 ms apart, 5000 ms is reached after 250 steps; a further step would give
        // 5020 and fail here.
        EXPECT_LT(clock.now() - start, 5020ms);
    }
    EXPECT_TRUE(acquire_file_lock(locks_, target, waiting(0ms)));
}

TEST_F(FileLockTest, FailuresSayWhatFailed) {
    std::ofstream(dir_ / "plain") << "x";
    // `plain` is a regular file, so no folder can be made below it.
    auto bad_folder = acquire_file_lock(dir_ / "plain" / "locks", dir_ / "f");
    ASSERT_FALSE(bad_folder);
    EXPECT_EQ(bad_folder.error().kind, FileLockError::Kind::CreateFolder);
    EXPECT_EQ(bad_folder.error().path, dir_ / "plain" / "locks");
    EXPECT_TRUE(bad_folder.error().error);

    // A folder in the place of the lock file.
    fs::create_directories(locks_ / lock_file_name(dir_ / "f"));
    auto bad_file = acquire_file_lock(locks_, dir_ / "f");
    ASSERT_FALSE(bad_file);
    EXPECT_EQ(bad_file.error().kind, FileLockError::Kind::OpenLockFile);
    // Here the error names the lock file, whereas a lock held by another is reported with the
    // target's path.
    EXPECT_EQ(bad_file.error().path, locks_ / lock_file_name(dir_ / "f"));
}

// Several processes read, change and rewrite one file under the lock: no
// update is lost, and a holder that dies releases the lock.
TEST_F(FileLockTest, ProcessesTakeTurnsAndLoseNoLine) {
    const fs::path target = dir_ / "config" / "shared.txt";
    constexpr int kProcesses = 4, kRounds = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit on each path, so it never returns into the test framework
        // or runs TearDown, which would delete the folder the others still use.
        if (child == 0) {
            for (int i = 0; i < kRounds; ++i) {
                auto lock = acquire_file_lock(locks_, target);
                if (!lock) _exit(2);
                // The read has to come after the lock is taken and the lock has to last until the
                // write is done; otherwise two children could start from the same text and one
                // line would be lost. Before the first write the file is absent and reads as
                // empty.
                std::string text = read(target);
                text += std::to_string(p) + ":" + std::to_string(i) + "\n";
                if (!tessarin::platform::write_file_atomically(target, text)) _exit(3);
            }
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The raw wait status is printed on failure: exit code 2, no lock, shows as 512, and 3, a
        // failed write, as 768.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    std::istringstream lines(read(target));
    std::set<std::string> seen;
    // Each line is a unique pair of process and round, so a repeated one fails at the insert and a
    // lost one shows in the count, which must be 4 * 25 = 100.
    for (std::string line; std::getline(lines, line);) EXPECT_TRUE(seen.insert(line).second) << line;
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kProcesses * kRounds));

    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        auto lock = acquire_file_lock(locks_, target);
        // _exit runs no destructors, so only the end of the process can free the lock. The parent
        // waits for that end before it tries with no time to wait.
        _exit(lock ? 0 : 1);  // ends without releasing
    }
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(acquire_file_lock(locks_, target, waiting(0ms)));
}

}  // namespace
