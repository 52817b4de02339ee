/*
 * Tests reading and appending to files on a real file system, in a fresh folder for each test.
 * Reads are held to a byte limit and to regular files; appends are checked for the error they
 * return, the mode they leave and the bytes in the file afterwards. The last test uses a child
 * process with a limit on file size to make a write stop partway, then reads the file in the
 * parent.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include "platform/folder_entries.hpp"
#include "platform/read_file.hpp"
#include "tests/support/not_a_file.hpp"

namespace {

namespace fs = std::filesystem;
using tessarin::platform::read_regular_file;
using Kind = tessarin::platform::RegularFileError::Kind;
using tessarin::testing_support::FifoRescue;
using tessarin::testing_support::NOT_A_FILE;
using tessarin::testing_support::put_not_a_file;

// The process id and the test's name are both in the folder's name, so tests running side by side
// do not share files.
class FileIo : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("file-io-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended early may have left a folder of the same name, and its files would
        // change the results.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Replaces any earlier content. The temporary stream closes before the return, so the bytes
    // can be read through the path at once.
    fs::path write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return dir_ / name;
    }

    fs::path dir_;
};

// The limit is inclusive: five bytes pass with a limit of 5 or 6 and fail with 4. An empty file
// passes even with 0.
TEST_F(FileIo, ARegularFileIsReadUpToItsLimitAndNoFurther) {
    const auto path = write("f", "12345");
    EXPECT_EQ(read_regular_file(path, 5).value_or("?"), "12345");
    EXPECT_EQ(read_regular_file(path, 6).value_or("?"), "12345");
    const auto over = read_regular_file(path, 4);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().kind, Kind::too_large);
    EXPECT_EQ(over.error().limit, 4u);
    EXPECT_FALSE(over.error().missing());
    EXPECT_EQ(read_regular_file(write("empty", ""), 0).value_or("?"), "");

    const auto missing = read_regular_file(dir_ / "none", 10);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().missing());
    // A link to a regular file reads as the file.
    fs::create_symlink(path, dir_ / "link");
    EXPECT_EQ(read_regular_file(dir_ / "link", 5).value_or("?"), "12345");
}

TEST_F(FileIo, WhatIsNotARegularFileIsRefusedWithoutWaitingOrReading) {
    for (const auto& c : NOT_A_FILE) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir_ / "target";
        ASSERT_TRUE(put_not_a_file(path, c.kind));
        const FifoRescue rescue(path);
        const auto read = read_regular_file(path, tessarin::platform::MAX_TEXT_FILE_BYTES);
        EXPECT_FALSE(rescue.rescued());
        ASSERT_FALSE(read.has_value());
        EXPECT_FALSE(read.error().missing());
        // A folder is reported through the system's own error code, the other kinds as
        // not_regular; neither counts as missing.
        if (c.kind == tessarin::testing_support::NotAFile::folder) {
            EXPECT_EQ(read.error().kind, Kind::system);
            EXPECT_EQ(read.error().error, std::errc::is_a_directory);
        } else {
            EXPECT_EQ(read.error().kind, Kind::not_regular);
        }
    }
}

TEST_F(FileIo, AnAppendGoesOnlyToARegularFileAndNeverWaits) {
    for (const auto& c : NOT_A_FILE) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir_ / "target";
        ASSERT_TRUE(put_not_a_file(path, c.kind));
        const FifoRescue rescue(path);
        // More than a pipe holds: a FIFO opened for writing would block.
        EXPECT_TRUE(tessarin::platform::append_to_file(path, std::string(1 << 20, 'x'), true));
        EXPECT_FALSE(rescue.rescued());
    }
    const auto file = write("file", "a\n");
    // The result is a std::error_code, which is true when there is an error, so EXPECT_FALSE means
    // that the append worked.
    EXPECT_FALSE(tessarin::platform::append_to_file(file, "b\n", true));
    EXPECT_EQ(read_regular_file(file, 10).value_or("?"), "a\nb\n");
}

TEST_F(FileIo, AnAppendNarrowsAFileThatEarlierWritersLeftOpenToOthers) {
    struct Case {
        unsigned before;
        unsigned after;
    };
    // Bits are only taken away: 0620 loses the group's write bit and becomes 0600, while 0200
    // stays 0200 and does not gain a read bit.
    for (const Case c : {Case{0644, 0600}, Case{0666, 0600}, Case{0620, 0600}, Case{0600, 0600}, Case{0200, 0200}}) {
        // The trace prints the mode in decimal, so 0644 shows as 420.
        SCOPED_TRACE(c.before);
        const auto file = write("history", "a\n");
        ASSERT_EQ(::chmod(file.c_str(), c.before), 0);
        EXPECT_FALSE(tessarin::platform::append_to_file(file, "b\n", true, 0600));
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after);
        ::chmod(file.c_str(), 0600);
        EXPECT_EQ(read_regular_file(file, 10).value_or("?"), "a\nb\n");
    }
}

// Runs `append` in a child whose files may not grow past `limit` bytes, as
// on a full disk; the error it gave, or -1 when it did not end normally.
int appended_within(std::size_t limit, const std::function<std::error_code()>& append) {
    // The limit is set in a child because a lowered hard limit cannot in general be raised again
    // and would hold for all later tests.
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // A write past this limit raises SIGXFSZ, which would end the child; with the signal
        // ignored, the write fails with EFBIG instead.
        const rlimit small{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        ::setrlimit(RLIMIT_FSIZE, &small);
        ::_exit(append().value() & 0x7f);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    // The child passes the error number as its exit status, cut to seven bits; 0 means that the
    // append gave no error.
    return WEXITSTATUS(status);
}

TEST_F(FileIo, AnAppendThatCannotFinishLeavesTheFileAsItWas) {
    const auto file = write("history", "first line\n");
    // The file holds 11 bytes and this line has 101. A limit of 40 leaves room for 29 of them, a
    // limit of 11 for none, and 1000 for the whole.
    const std::string line = std::string(100, 'y') + "\n";
    // Room for a part of the line only: the write stops short, the next fails.
    EXPECT_EQ(appended_within(40, [&] { return tessarin::platform::append_to_file(file, line, true); }), EFBIG);
    EXPECT_EQ(read_regular_file(file, 1000).value_or("?"), "first line\n");
    // Nothing went at all: nothing to cut either.
    EXPECT_EQ(appended_within(11, [&] { return tessarin::platform::append_to_file(file, line, true); }), EFBIG);
    EXPECT_EQ(read_regular_file(file, 1000).value_or("?"), "first line\n");
    EXPECT_EQ(appended_within(1000, [&] { return tessarin::platform::append_to_file(file, line, true); }), 0);
    EXPECT_EQ(read_regular_file(file, 1000).value_or("?"), "first line\n" + line);
}

}  // namespace
