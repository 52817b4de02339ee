/*
 * Exercises writing a file by way of a temporary sibling that is renamed over the target, together
 * with the helpers that create folders and temporary files. The tests look at what remains on
 * disk: the content, the mode bits, links, and stray temporaries next to the target. A
 * before_rename hook gives access to the moment when the temporary exists but the target is still
 * the old one; it serves both to inspect the mode and to simulate a crash. Tests that depend on
 * the umask set it for the whole process and put it back at the end.
 */
#include "platform/atomic_write.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tessarin::platform::AtomicWriteOptions;
using tessarin::platform::create_temp_file;
using tessarin::platform::TempFileSpec;
using tessarin::platform::write_file_atomically;

// `prefix`, then `n` characters from `chars`, then `suffix`.
bool shaped(std::string_view name, std::string_view prefix, std::size_t n, std::string_view chars,
            std::string_view suffix) {
    // The exact length is checked first so that prefix and suffix cannot overlap. For
    // `.config.toml.`, 6 characters and `.tmp` the name must have 13 + 6 + 4 = 23 characters.
    if (name.size() != prefix.size() + n + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return false;
    const std::string_view middle = name.substr(prefix.size(), n);
    return middle.find_first_not_of(chars) == std::string_view::npos;
}

constexpr std::string_view kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

class AtomicWrite : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side apart, and the test name does
        // so within one process. Removing the folder first clears what an earlier run with the
        // same id may have left.
        dir_ = fs::temp_directory_path() / ("atomic-write-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Gives an empty string for a file that cannot be opened, so compare with non-empty content.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static unsigned mode_of(const fs::path& p) {
        struct stat st;
        EXPECT_EQ(::stat(p.c_str(), &st), 0);
        // Drops the file type bits and keeps the permission bits with setuid, setgid and sticky.
        // stat follows links, so for a link this is the mode of what it points to.
        return st.st_mode & 07777;
    }
    // Files in the folder other than `keep`.
    std::vector<std::string> others(const std::string& keep) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename() != keep) names.push_back(e.path().filename().string());
        return names;
    }

    fs::path dir_;
};

TEST_F(AtomicWrite, CreatesMissingFoldersAndLeavesNoTemporary) {
    const fs::path target = dir_ / "a" / "b" / "config.toml";
    AtomicWriteOptions private_folders;
    private_folders.folder_mode = 0700;
    ASSERT_TRUE(write_file_atomically(target, "x = 1\n", private_folders));
    EXPECT_EQ(read(target), "x = 1\n");
    // Only the bits for group and others are tested; they must be clear on a folder the write had
    // to create.
    EXPECT_EQ(mode_of(dir_ / "a") & 0077, 0u);
    ASSERT_TRUE(write_file_atomically(target, "x = 2\n"));
    EXPECT_EQ(read(target), "x = 2\n");
    std::vector<std::string> left;
    // others() lists the top folder alone, so the nested one is read here.
    for (const auto& e : fs::directory_iterator(dir_ / "a" / "b")) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"config.toml"});
}

TEST_F(AtomicWrite, ModeOfTheWrittenFile) {
    const fs::path kept = dir_ / "kept";
    std::ofstream(kept) << "old";
    fs::permissions(kept, fs::perms(0640));
    ASSERT_TRUE(write_file_atomically(kept, "new"));
    // Without a mode in the options the replaced file's own 0640 carries over, although the
    // content arrives in a new file.
    EXPECT_EQ(mode_of(kept), 0640u);

    // A secret narrows a file that was readable by others, and the content is
    // never readable by others on the way: the temporary file is 0600 throughout.
    const fs::path secret = dir_ / "credentials.toml";
    std::ofstream(secret) << "old";
    fs::permissions(secret, fs::perms(0644));
    unsigned seen = 0;
    AtomicWriteOptions private_file;
    private_file.mode = 0600;
    // Runs with the temporary still under its own name. The empty error_code it returns lets the
    // write go on to the rename.
    private_file.before_rename = [&](const fs::path& temp) {
        seen = mode_of(temp);
        return std::error_code();
    };
    ASSERT_TRUE(write_file_atomically(secret, "token = \"t\"\n", private_file));
    EXPECT_EQ(mode_of(secret), 0600u);
    EXPECT_EQ(seen, 0600u);

    const mode_t old = ::umask(022);
    ASSERT_TRUE(write_file_atomically(dir_ / "fresh", "x"));
    ::umask(old);
    // A new file without a requested mode starts from 0666, and the umask 022 makes that 0644.
    EXPECT_EQ(mode_of(dir_ / "fresh"), 0644u);

    // Withheld bits go whatever the umask, the old file or the mode asked for.
    AtomicWriteOptions not_for_others;
    not_for_others.withheld_mode = 022;
    // With a umask of 0 nothing is masked by the system, so the bits missing below were taken away
    // by withheld_mode: 0666 without 022 is 0644, and 0777 without 022 is 0755.
    const mode_t open_umask = ::umask(0);
    ASSERT_TRUE(write_file_atomically(dir_ / "new", "x", not_for_others));
    std::ofstream(dir_ / "open") << "old";
    fs::permissions(dir_ / "open", fs::perms(0666));
    ASSERT_TRUE(write_file_atomically(dir_ / "open", "x", not_for_others));
    not_for_others.mode = 0777;
    ASSERT_TRUE(write_file_atomically(dir_ / "asked", "x", not_for_others));
    ::umask(open_umask);
    EXPECT_EQ(mode_of(dir_ / "new"), 0644u);
    EXPECT_EQ(mode_of(dir_ / "open"), 0644u);
    EXPECT_EQ(mode_of(dir_ / "asked"), 0755u);
}

TEST_F(AtomicWrite, FoldersAreMadeOnlyBelowABaseThatExists) {
    using tessarin::platform::create_folders_below;
    // Clears the umask so that the modes checked below come from the 0700 argument alone.
    const mode_t old = ::umask(0);
    // The empty last component gives the path a trailing slash, which must not count as one more
    // folder.
    ASSERT_TRUE(create_folders_below(dir_, dir_ / "a" / "b" / "", 0700));
    EXPECT_EQ(mode_of(dir_ / "a"), 0700u);
    EXPECT_EQ(mode_of(dir_ / "a" / "b"), 0700u);
    // The base is spelled with an extra `.` here, yet the folder must still be recognised as lying
    // below it.
    ASSERT_TRUE(create_folders_below(dir_ / ".", dir_ / "a" / "b", 0700)) << "already there";
    ASSERT_TRUE(create_folders_below(dir_, dir_, 0700));

    // A base that is absent is an error and is not created, so a missing home folder does not come
    // into being by accident.
    const auto missing = create_folders_below(dir_ / "home", dir_ / "home" / ".config" / "tessarin", 0700);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(fs::exists(dir_ / "home"));

    std::ofstream(dir_ / "file") << "x";
    EXPECT_FALSE(create_folders_below(dir_ / "file", dir_ / "file" / "sub", 0700));
    // The base is fine this time but a regular file stands in the way, which gives a different
    // error from a missing base.
    const auto through_a_file = create_folders_below(dir_, dir_ / "file" / "sub", 0700);
    ASSERT_FALSE(through_a_file);
    EXPECT_EQ(through_a_file.error().code, std::errc::not_a_directory);
    // `other` is a sibling of the base `a`, not below it; the call is refused as an invalid
    // argument before anything is created.
    const auto outside = create_folders_below(dir_ / "a", dir_ / "other", 0700);
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().code, std::errc::invalid_argument);
    EXPECT_FALSE(fs::exists(dir_ / "other"));
    ::umask(old);
}

TEST_F(AtomicWrite, AnOwnFolderThatIsThereAlreadyIsNarrowedButNotTheOnesAboveItNorThroughALink) {
    using tessarin::platform::create_folders_below;
    const mode_t old = ::umask(0);
    // The order counts, as `a` must exist before `a/b`. With the umask cleared the folders would
    // start as 0777, so chmod brings them to 0755, a mode whose narrowing can be seen.
    for (const fs::path& folder : {dir_ / "a", dir_ / "a" / "b", dir_ / "elsewhere"}) {
        fs::create_directory(folder);
        ::chmod(folder.c_str(), 0755);
    }
    fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "a" / "link");
    ASSERT_TRUE(create_folders_below(dir_, dir_ / "a" / "b", 0700));
    EXPECT_EQ(mode_of(dir_ / "a" / "b"), 0700u);
    // Only the last folder of the path is narrowed; `a` above it keeps 0755.
    EXPECT_EQ(mode_of(dir_ / "a"), 0755u);
    ASSERT_TRUE(create_folders_below(dir_, dir_ / "a" / "link", 0700));
    // The call through the link succeeds, but the folder the link points to keeps its mode.
    EXPECT_EQ(mode_of(dir_ / "elsewhere"), 0755u);
    ::umask(old);
}

TEST_F(AtomicWrite, ALinkStaysALink) {
    const fs::path real = dir_ / "real.toml";
    const fs::path link = dir_ / "link.toml";
    std::ofstream(real) << "old";
    fs::create_symlink(real, link);
    ASSERT_TRUE(write_file_atomically(link, "new"));
    EXPECT_TRUE(fs::is_symlink(link));
    // The new content is in the file behind the link, so the rename was aimed at that file and did
    // not replace the link.
    EXPECT_EQ(read(real), "new");
}

TEST_F(AtomicWrite, WhatIsNoRegularFileIsNeverReplacedThroughALinkOrNot) {
    const fs::path fifo = dir_ / "fifo";
    // A FIFO makes a good test object: renaming over it would silently turn a pipe into a file,
    // and opening it for writing would block without a reader.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path link = dir_ / "history.jsonl";
    fs::create_symlink(fifo, link);
    for (const fs::path& target : {link, fifo}) {
        auto result = write_file_atomically(target, "x");
        ASSERT_FALSE(result) << target;
        EXPECT_NE(result.error().text.find("not a regular file"), std::string::npos) << result.error().text;
        EXPECT_TRUE(fs::is_fifo(fifo)) << target;
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(others("fifo").size() == 1);  // the link, and no temporary
}

TEST_F(AtomicWrite, CrashBeforeTheRenameLeavesTheOldFileWhole) {
    const fs::path target = dir_ / "config.toml";
    // Old and new content differ in length as well as in letters, so a partly replaced target
    // could not pass for the old one.
    const std::string old(100000, 'o');
    std::ofstream(target, std::ios::binary) << old;
    // The crash takes place in a child process, so the parent can look at the folder afterwards.
    // The child leaves through _exit, which skips destructors and exit handlers: nothing tidies up
    // the temporary, and the child does not run the rest of the test program.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AtomicWriteOptions crash;
        crash.before_rename = [](const fs::path&) -> std::error_code { _exit(0); };
        (void)write_file_atomically(target, std::string(200000, 'n'), crash);
        _exit(1);  // never reached: the hook ends the process
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Exit status 0 can come only from the hook, so this also proves that the write got as far as
    // the moment before the rename.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read(target), old);
    const auto left = others("config.toml");
    // The temporary is left behind, as after a real crash; its name has the shape that the
    // clean-up in the next test looks for.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(shaped(left[0], ".config.toml.", 6, kAlnum, ".tmp")) << left[0];
}

TEST_F(AtomicWrite, LeftoverTemporariesOlderThanTheCutOffAreRemoved) {
    const fs::path target = dir_ / "config.toml";
    const auto now = fs::file_time_type::clock::now();
    const auto cut_off = now - std::chrono::minutes(1);
    struct Sibling {
        std::string name;
        fs::file_time_type modified;
        bool stays;
    };
    // Two conditions must both hold for removal: the name is the target's prefix, six letters or
    // digits and `.tmp`, and the file is older than the cut-off. The second row is just one second
    // too old, while `Fresh1` at ten seconds is well within the minute. `AbC12` and `AbC1234` miss
    // the length by one, and `AbC-12` has a character outside the set.
    const std::vector<Sibling> siblings = {
        {".config.toml.AbC123.tmp", now - std::chrono::minutes(5), false},
        {".config.toml.zzzzzz.tmp", cut_off - std::chrono::seconds(1), false},
        {".config.toml.Fresh1.tmp", now - std::chrono::seconds(10), true},  // a write may still own it
        {".config.toml.AbC12.tmp", now - std::chrono::minutes(5), true},    // not a name this writer makes
        {".config.toml.AbC1234.tmp", now - std::chrono::minutes(5), true},
        {".config.toml.AbC-12.tmp", now - std::chrono::minutes(5), true},
        {".config.toml.AbC123.bak", now - std::chrono::minutes(5), true},
        {".credentials.toml.AbC123.tmp", now - std::chrono::minutes(5), true},  // another file's
    };
    for (const auto& s : siblings) {
        std::ofstream(dir_ / s.name) << "half";
        // Has to follow the write, which would set the time to the present.
        fs::last_write_time(dir_ / s.name, s.modified);
    }
    // A link of the right name is not a temporary this writer made, nor is a
    // second name of another file, nor a file of another user.
    std::ofstream(dir_ / "elsewhere") << "kept";
    // The hard link made below shares this time, as both names belong to one file. It is therefore
    // old enough to be removed, and what keeps it is that the file has a second name.
    fs::last_write_time(dir_ / "elsewhere", now - std::chrono::minutes(5));
    fs::create_symlink(dir_ / "elsewhere", dir_ / ".config.toml.Link00.tmp");
    fs::create_hard_link(dir_ / "elsewhere", dir_ / ".config.toml.Hard00.tmp");
    std::ofstream(dir_ / ".config.toml.Other0.tmp") << "theirs";
    fs::last_write_time(dir_ / ".config.toml.Other0.tmp", now - std::chrono::minutes(5));
    // Giving a file away normally takes root. Without that right the chown fails, the file stays
    // the test's own, and the check on it further down is skipped.
    const bool other_owner = ::chown((dir_ / ".config.toml.Other0.tmp").c_str(), ::geteuid() + 1, -1) == 0;

    // Without a cut-off nothing is touched.
    ASSERT_TRUE(write_file_atomically(target, "x = 1\n"));
    for (const auto& s : siblings) EXPECT_TRUE(fs::exists(dir_ / s.name)) << s.name;

    AtomicWriteOptions locked;
    // The cut-off is what switches the clean-up on; the write before this one had none and left
    // the siblings alone.
    locked.remove_temporaries_before = cut_off;
    ASSERT_TRUE(write_file_atomically(target, "x = 2\n", locked));
    EXPECT_EQ(read(target), "x = 2\n");
    for (const auto& s : siblings) EXPECT_EQ(fs::exists(dir_ / s.name), s.stays) << s.name;
    EXPECT_TRUE(fs::is_symlink(dir_ / ".config.toml.Link00.tmp"));
    EXPECT_TRUE(fs::exists(dir_ / ".config.toml.Hard00.tmp"));
    EXPECT_EQ(read(dir_ / "elsewhere"), "kept");
    if (other_owner) {
        EXPECT_TRUE(fs::exists(dir_ / ".config.toml.Other0.tmp"));
    }

    // What a caller that holds the lock asks for: older than a minute goes.
    std::ofstream(dir_ / ".config.toml.AbC123.tmp") << "half";
    // The file is exactly STALE_TEMPORARY_AGE old at `now`. The call below is given a time one
    // second later, which puts the file one second past the limit, while `Fresh1` is then 11
    // seconds old and stays.
    fs::last_write_time(dir_ / ".config.toml.AbC123.tmp", now - tessarin::platform::STALE_TEMPORARY_AGE);
    ASSERT_TRUE(write_file_atomically(
        target, "x = 3\n", tessarin::platform::removing_stale_temporaries({}, now + std::chrono::seconds(1))));
    EXPECT_FALSE(fs::exists(dir_ / ".config.toml.AbC123.tmp"));
    EXPECT_TRUE(fs::exists(dir_ / ".config.toml.Fresh1.tmp"));
}

TEST_F(AtomicWrite, FailureKeepsTheTargetAndRemovesTheTemporary) {
    const fs::path target = dir_ / "is_a_folder";
    // A folder with something in it cannot be replaced by renaming a file over it, so the write
    // has to fail, and `inside` shows that nothing was deleted to make way.
    fs::create_directories(target / "inside");
    auto result = write_file_atomically(target, "x");
    ASSERT_FALSE(result);
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    EXPECT_TRUE(others("is_a_folder").empty());

    std::ofstream(dir_ / "file") << "x";
    // The parent of this target is a regular file, so no folder can be made there; the error must
    // still carry a text.
    auto under_a_file = write_file_atomically(dir_ / "file" / "child", "x");
    ASSERT_FALSE(under_a_file);
    EXPECT_FALSE(under_a_file.error().text.empty());
}

TEST_F(AtomicWrite, ConcurrentWritersLeaveOneWholeContent) {
    const fs::path target = dir_ / "shared";
    // The contents differ in letter and length, so a mixture or a cut-off copy equals neither.
    const std::string a(50000, 'a'), b(70000, 'b');
    std::thread t1([&] {
        // ASSERT_TRUE returns from the lambda alone: a failure ends this thread's loop, and the
        // other thread and the checks after the joins still run.
        for (int i = 0; i < 50; ++i) ASSERT_TRUE(write_file_atomically(target, a));
    });
    std::thread t2([&] {
        for (int i = 0; i < 50; ++i) ASSERT_TRUE(write_file_atomically(target, b));
    });
    t1.join();
    t2.join();
    const std::string got = read(target);
    EXPECT_TRUE(got == a || got == b);
    // After 100 writes no temporary may remain, including those of writers whose content was
    // replaced straight away.
    EXPECT_TRUE(others("shared").empty());
}

TEST_F(AtomicWrite, TemporaryFiles) {
    auto temp = create_temp_file(TempFileSpec{".x.", ".tmp", 6, false}, dir_);
    ASSERT_TRUE(temp);
    EXPECT_TRUE(shaped(temp->path().filename().string(), ".x.", 6, kAlnum, ".tmp"));
    EXPECT_EQ(mode_of(temp->path()), 0600u);
    // The path is copied first because the next line moves the object away and destroys it, and
    // its destructor is what deletes the file.
    const fs::path dropped = temp->path();
    { auto gone = std::move(*temp); }
    EXPECT_FALSE(fs::exists(dropped));

    // Without random characters there is one name and one try.
    auto fixed = create_temp_file(TempFileSpec{"trial", "", 0, false}, dir_);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->path(), dir_ / "trial");
    // After release() the file stays under its name, and the next attempt depends on that: with no
    // random characters the name is fixed, it is already taken, and creation gives up.
    fixed->release();
    EXPECT_TRUE(fs::exists(dir_ / "trial"));
    auto taken = create_temp_file(TempFileSpec{"trial", "", 0, false}, dir_);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().text, "too many temporary files exist at path \"" + dir_.string() + "\"");
}

}  // namespace
