#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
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

class FileIo : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("file-io-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return dir_ / name;
    }

    fs::path dir_;
};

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
    EXPECT_FALSE(tessarin::platform::append_to_file(file, "b\n", true));
    EXPECT_EQ(read_regular_file(file, 10).value_or("?"), "a\nb\n");
}

}  // namespace
