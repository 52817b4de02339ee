/*
 * Exercises the file operations behind installing and removing: locking, atomic replacement,
 * backups, reads, removals and the paths shown to the user. Each test works in its own scratch
 * folder and compares both the returned status or note and what is then on disk. The locked write
 * and the removal take a WriteContext, which carries the lock folder, the dry-run flag, an
 * optional clock and, for project scope, the folder that links must not leave. The lower steps are
 * also called directly, to provoke failures that are hard to reach through the whole write.
 */
#include "corvu/file_steps.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "corvu/backup.hpp"
#include "tests/corvu/scratch_folder.hpp"
#include "tests/support/needs.hpp"

namespace corvu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tessarin::platform::ManualClock;

using testing::read_bytes;
using testing::write_bytes;

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. A
// failed stat leaves the zeroed struct, so the result is 0.
unsigned steps_mode(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Replacing a file by rename gives its path a new inode, so an equal number before and after shows
// that the file was not replaced.
ino_t steps_inode(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

// Looks at the folder itself and not below it.
std::vector<std::string> steps_temporaries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".corvu-tmp")) names.push_back(name);
    }
    return names;
}

InstallNote steps_io(IoOperation operation, const fs::path& path, const std::string& error) {
    return {InstallNote::Io{operation, path, error}};
}

// Null when the note is of another kind. The pointer leads into the note, so the note must outlive
// it.
const InstallNote::Io* steps_io_of(const InstallNote& note) { return std::get_if<InstallNote::Io>(&note.value); }

// Members are initialised in the order declared: root needs scratch and locks needs root, so they
// can't be reordered. The lock folder is only named here, not created, which lets a test check
// that no lock was taken.
struct StepsFolder {
    testing::ScratchFolder scratch;
    fs::path root = scratch.path();
    fs::path locks = root / "config" / "locks";
    // Leaves project_dir unset, which means user scope, and clock unset unless a test fills it in.
    WriteContext context(bool dry_run = false) const {
        WriteContext context;
        context.lock_dir = locks;
        context.dry_run = dry_run;
        return context;
    }
};

TEST(HarnessFileLock, SpellingsOfOneFileShareOneLockAndAHeldLockGivesUpAfterFiveSeconds) {
    const StepsFolder folder;
    const fs::path file = folder.root / "proj" / "AGENTS.md";
    write_bytes(file, "# notes\n");
    fs::create_symlink(file, folder.root / "link.md");

    // Both holders live in this one process, so the lock must shut out a second attempt here as
    // well as one from another process.
    auto held = acquire_file_lock(folder.locks, file);
    ASSERT_TRUE(held);
    // A "." component and a symlink are two ways to reach the same file, and both must resolve to
    // the lock already held.
    for (const fs::path& spelling : {folder.root / "proj" / "." / "AGENTS.md", folder.root / "link.md"}) {
        ManualClock clock;
        const auto start = clock.now();
        auto second = acquire_file_lock(folder.locks, spelling, &clock);
        ASSERT_FALSE(second) << spelling;
        // The note names the path as the caller spelled it, not the resolved one.
        EXPECT_EQ(second.error(), InstallNote{InstallNote::FileLocked{spelling}});
        EXPECT_GE(clock.now() - start, 5s);
        // Giving up comes less than 20 ms after the fifth second, so the wait is made of short
        // steps.
        EXPECT_LT(clock.now() - start, 5s + 20ms);
    }
    // The whole write goes through the same lock, and fails the same way.
    ManualClock clock;
    WriteContext context = folder.context();
    // Without the manual clock this call would wait out the five seconds for real.
    context.clock = &clock;
    EXPECT_EQ(write_file_locked(context, file, "new"), StepResult::failed(InstallNote{InstallNote::FileLocked{file}}));
    EXPECT_EQ(read_bytes(file), "# notes\n");

    // Copied now, as the lock object is gone after the next statement.
    const fs::path lock_file = held->lock_file();
    // Storing an error destroys the lock held inside, which releases it. The kind of note plays no
    // part.
    held = std::unexpected(InstallNote{InstallNote::JsonNotObject{}});  // released
    auto again = acquire_file_lock(folder.locks, folder.root / "link.md");
    ASSERT_TRUE(again);
    // Taken through the link, yet the lock file is the one used for the real path.
    EXPECT_EQ(again->lock_file(), lock_file);
}

TEST(HarnessFileLock, FailuresToMakeTheLockAreCreateNotes) {
    const StepsFolder folder;
    // A plain file as the parent makes the lock folder impossible to create, even for the
    // superuser.
    write_bytes(folder.root / "plain", "x");
    const fs::path under_file = folder.root / "plain" / "locks";
    auto no_folder = acquire_file_lock(under_file, folder.root / "f.json");
    ASSERT_FALSE(no_folder);
    ASSERT_NE(steps_io_of(no_folder.error()), nullptr);
    EXPECT_EQ(steps_io_of(no_folder.error())->operation, IoOperation::Create);
    // The note names whatever could not be made: here the lock folder, in the second half the lock
    // file.
    EXPECT_EQ(steps_io_of(no_folder.error())->path, under_file);

    const fs::path lock_file = folder.locks / tessarin::platform::lock_file_name(folder.root / "f.json");
    fs::create_directories(lock_file);  // a folder where the lock file goes
    auto no_file = acquire_file_lock(folder.locks, folder.root / "f.json");
    ASSERT_FALSE(no_file);
    ASSERT_NE(steps_io_of(no_file.error()), nullptr);
    EXPECT_EQ(steps_io_of(no_file.error())->operation, IoOperation::Create);
    EXPECT_EQ(steps_io_of(no_file.error())->path, lock_file);
    EXPECT_FALSE(steps_io_of(no_file.error())->error.empty());
}

// Replacing goes by way of a temporary file renamed over the target, and the hook sees that
// temporary just before the rename.
TEST(HarnessReplaceFile, FollowsALinkKeepsTheModeAndMakesTheFolders) {
    const StepsFolder folder;
    const fs::path real = folder.root / "real" / "settings.json";
    write_bytes(real, "{}");
    fs::permissions(real, fs::perms(0600));
    const fs::path link = folder.root / "settings.json";
    fs::create_symlink(real, link);

    std::string temporary;
    const BeforeRename look = [&](const fs::path& temp) {
        temporary = temp.filename().string();
        // The temporary sits beside the real file and not beside the link, because a rename can't
        // cross file systems. canonical() evens out links in the scratch path itself.
        EXPECT_EQ(temp.parent_path(), fs::canonical(real.parent_path()));
        // An empty error code lets the rename go ahead.
        return std::error_code();
    };
    ASSERT_TRUE(replace_file_atomically(link, "{\"a\":1}", look));
    // Renaming onto the link's own path would have turned it into a plain file and left the real
    // one stale.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_bytes(real), "{\"a\":1}");
    // The temporary is a new file, so the 0600 has to be carried over to it on purpose.
    EXPECT_EQ(steps_mode(real), 0600u);
    // The name is a dot, the file's name, six letters or digits and the suffix, such as
    // .settings.json.Ab12Cd.corvu-tmp. The clean-up of old temporaries depends on this shape.
    EXPECT_TRUE(std::regex_match(temporary, std::regex(R"(\.settings\.json\.[A-Za-z0-9]{6}\.corvu-tmp)"))) << temporary;

    // Neither a nor b exists yet.
    const fs::path deep = folder.root / "a" / "b" / "new.toml";
    ASSERT_TRUE(replace_file_atomically(deep, "x = 1\n"));
    EXPECT_EQ(read_bytes(deep), "x = 1\n");
}

// A write also sweeps its folder for temporaries of the same target. Name, age and kind of file
// must all fit before one is deleted.
TEST(HarnessReplaceFile, RemovesOnlyTheStaleTemporariesThatKilledRunsLeft) {
    const StepsFolder folder;
    const fs::path harness = folder.root / ".codex";
    const fs::path config = harness / "config.toml";
    write_bytes(config, "a = 1\n");
    const auto now = fs::file_time_type::clock::now();
    struct Leftover {
        const char* name;
        fs::file_time_type modified;
        bool stays;
    };
    // The ages of 10 seconds and 2 minutes lie on either side of the limit. Old04 has five
    // characters where six are needed, so its age doesn't matter.
    const std::vector<Leftover> leftovers = {
        {".config.toml.Old001.corvu-tmp", now - 2min, false},
        {".config.toml.bak.Old002.corvu-tmp", now - 2min, false},  // the backup's, written under the same lock
        {".config.toml.New001.corvu-tmp", now - 10s, true},        // a run may still be writing it
        {".config.toml.Old003.tmp", now - 2min, true},             // the program's own writer's, not ours
        {".config.toml.Old04.corvu-tmp", now - 2min, true},        // not a name we make
        {".auth.json.Old005.corvu-tmp", now - 2min, true},         // another file's
    };
    for (const Leftover& leftover : leftovers) {
        write_bytes(harness / leftover.name, "half");
        // Set after the write, which would otherwise reset the time to now.
        fs::last_write_time(harness / leftover.name, leftover.modified);
    }
    write_bytes(harness / "keep", "kept");
    // Aged so that the hard link below, which shares this inode and its time, looks old enough to
    // delete. It has to be spared for another reason.
    fs::last_write_time(harness / "keep", now - 2min);
    // Both names fit the pattern exactly, with six characters each, but neither is a plain file
    // with a single name.
    fs::create_symlink(harness / "keep", harness / ".config.toml.Link01.corvu-tmp");
    fs::create_hard_link(harness / "keep", harness / ".config.toml.Hard01.corvu-tmp");

    // The second argument is the text the file had, which goes to the backup; the third is the new
    // content.
    ASSERT_TRUE(write_with_backup(config, "a = 1\n", "a = 2\n"));
    EXPECT_EQ(read_bytes(config), "a = 2\n");
    EXPECT_EQ(read_bytes(backup_path(config)), "a = 1\n");
    for (const Leftover& leftover : leftovers)
        EXPECT_EQ(fs::exists(harness / leftover.name), leftover.stays) << leftover.name;
    EXPECT_TRUE(fs::is_symlink(harness / ".config.toml.Link01.corvu-tmp"));
    EXPECT_TRUE(fs::exists(harness / ".config.toml.Hard01.corvu-tmp"));
    EXPECT_EQ(read_bytes(harness / "keep"), "kept");
}

TEST(HarnessReplaceFile, FailuresLeaveTheTargetWholeAndNoTemporary) {
    const StepsFolder folder;
    const fs::path read_only = folder.root / "ro.json";
    write_bytes(read_only, "old");
    fs::permissions(read_only, fs::perms(0444));
    // A rename needs write permission on the folder only, so it would succeed over a 0444 file.
    // The refusal therefore comes from a deliberate check of the mode, and holds for the superuser
    // too.
    EXPECT_EQ(replace_file_atomically(read_only, "new").error(),
              steps_io(IoOperation::Write, read_only, "changing permissions is not supported on this platform"));
    EXPECT_EQ(read_bytes(read_only), "old");

    const fs::path target = folder.root / "mcp.json";
    write_bytes(target, "old");
    // Fails at the last moment, when the temporary is fully written but the target still
    // untouched.
    const BeforeRename fail = [](const fs::path&) { return std::make_error_code(std::errc::io_error); };
    const auto failed = replace_file_atomically(target, "new", fail);
    ASSERT_FALSE(failed);
    ASSERT_NE(steps_io_of(failed.error()), nullptr);
    EXPECT_EQ(steps_io_of(failed.error())->operation, IoOperation::Write);
    // The note names the target the caller asked for, not the temporary.
    EXPECT_EQ(steps_io_of(failed.error())->path, target);
    EXPECT_EQ(read_bytes(target), "old");
    // Covers the read-only attempt above as well, since both targets share this folder.
    EXPECT_TRUE(steps_temporaries(folder.root).empty());

    // A parent folder that cannot be made: a file stands in its place.
    const fs::path blocked = folder.root / "mcp.json" / "sub" / "x.json";
    const auto no_parent = replace_file_atomically(blocked, "x");
    ASSERT_FALSE(no_parent);
    ASSERT_NE(steps_io_of(no_parent.error()), nullptr);
    EXPECT_EQ(steps_io_of(no_parent.error())->operation, IoOperation::Create);
    // The missing folder is what the note reports, not the file that was to go in it.
    EXPECT_EQ(steps_io_of(no_parent.error())->path, blocked.parent_path());
}

// A file newly created by the superuser belongs to the superuser, so both the replacement and the
// backup must be given the old owner, group and mode. Otherwise the user could no longer read
// their own 0600 settings.
TEST(HarnessReplaceFile, AnotherUsersFileAndItsBackupStayTheirs) {
    TESSARIN_NEEDS(::geteuid() == 0, "only the superuser writes over another user's file");
    const StepsFolder folder;
    const fs::path config = folder.root / ".gemini" / "settings.json";
    write_bytes(config, "{}");
    fs::permissions(config, fs::perms(0600));
    constexpr uid_t user = 4321;
    constexpr gid_t group = 4322;
    ASSERT_EQ(::chown(config.c_str(), user, group), 0);
    ASSERT_TRUE(write_with_backup(config, "{}", "{\"a\":1}"));
    for (const fs::path& file : {config, backup_path(config)}) {
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_uid, user) << file;
        EXPECT_EQ(st.st_gid, group) << file;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << file;
    }
    EXPECT_EQ(read_bytes(config), "{\"a\":1}");
}

TEST(HarnessWriteFileLocked, StatusesOfARealAndADryRun) {
    struct WriteRow {
        const char* name;
        // nullopt means that the file doesn't exist before the write; in `after` it means that it
        // still doesn't.
        std::optional<std::string> before;
        std::string text;
        bool dry_run;
        InstallStatus status;
        std::optional<std::string> after;
    };
    // Bytes are compared as they are, so "a\r\n" against "a\n" is an update. Dry rows give the
    // same status as the real ones while `after` keeps the old state.
    const std::vector<WriteRow> rows = {
        {"missing", std::nullopt, "a\n", false, InstallStatus::Created, "a\n"},
        {"same bytes", "a\n", "a\n", false, InstallStatus::Unchanged, "a\n"},
        {"line ends only", "a\r\n", "a\n", false, InstallStatus::Updated, "a\n"},
        {"different", "a\n", "b\n", false, InstallStatus::Updated, "b\n"},
        {"dry missing", std::nullopt, "a\n", true, InstallStatus::Created, std::nullopt},
        {"dry same", "a\n", "a\n", true, InstallStatus::Unchanged, "a\n"},
        {"dry different", "a\n", "b\n", true, InstallStatus::Updated, "a\n"},
    };
    for (const auto& row : rows) {
        // A fresh folder for each row, so that no file or lock carries over.
        const StepsFolder folder;
        const fs::path target = folder.root / "skills" / "tessarin" / "SKILL.md";
        if (row.before) write_bytes(target, *row.before);
        // The 0 is never compared: the check below is for Unchanged rows, and those have a file
        // beforehand.
        const ino_t inode = row.before ? steps_inode(target) : 0;
        EXPECT_EQ(write_file_locked(folder.context(row.dry_run), target, row.text), StepResult::done(row.status))
            << row.name;
        if (row.after) {
            EXPECT_EQ(read_bytes(target), *row.after) << row.name;
        } else {
            // Neither the file nor its folders, but the lock was taken.
            EXPECT_FALSE(fs::exists(folder.root / "skills")) << row.name;
        }
        // Equal bytes alone wouldn't show this, because a rewrite with the same text would leave
        // them equal too. The same inode proves that nothing was renamed over the file.
        if (row.status == InstallStatus::Unchanged) {
            EXPECT_EQ(steps_inode(target), inode) << row.name;
        }
        // The lock file outlives the call, so its presence shows that the lock was taken, in a dry
        // run too.
        EXPECT_TRUE(fs::exists(folder.locks / tessarin::platform::lock_file_name(target))) << row.name;
    }
}

TEST(HarnessReadTextFile, MissingIsNothingAndOtherFailuresAreReadNotes) {
    const StepsFolder folder;
    const auto none = read_text_file(folder.root / "none.json");
    ASSERT_TRUE(none);
    // Two layers: the outer result says that reading didn't fail, the inner optional that there is
    // no file.
    EXPECT_EQ(*none, std::nullopt);
    write_bytes(folder.root / "ok.md", "héllo\n");
    const auto ok = read_text_file(folder.root / "ok.md");
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, std::optional<std::string>("héllo\n"));
    for (const fs::path& bad : {folder.root / "latin1.md", folder.root / "folder.md"}) {
        if (bad.filename() == "latin1.md") {
            // E9 is é in Latin-1, but in UTF-8 it opens a sequence of three bytes, and a newline
            // can't continue it. Such text is refused rather than repaired.
            write_bytes(bad, "caf\xE9\n");
        } else {
            // A folder under a file's name must be a read failure, not count as missing.
            fs::create_directories(bad);
        }
        const auto read = read_text_file(bad);
        ASSERT_FALSE(read) << bad;
        ASSERT_NE(steps_io_of(read.error()), nullptr);
        EXPECT_EQ(steps_io_of(read.error())->operation, IoOperation::Read);
        EXPECT_EQ(steps_io_of(read.error())->path, bad);
    }
}

TEST(HarnessRemoveTarget, RemovesTheFileAndItsEmptiedFolderOnly) {
    const StepsFolder folder;
    // Removing what isn't there is a normal outcome with its own status, even when the parent
    // folder is missing too.
    EXPECT_EQ(remove_target(folder.context(), folder.root / "none" / "x.mdc"), StepResult::done(InstallStatus::Absent));

    const fs::path rule = folder.root / "rules" / "tessarin.mdc";
    write_bytes(rule, "rule");
    // A dry run reports the status a real run would give and leaves the file, so the real call
    // after it still finds something to remove.
    EXPECT_EQ(remove_target(folder.context(true), rule), StepResult::done(InstallStatus::Removed));
    EXPECT_TRUE(fs::exists(rule));
    EXPECT_EQ(remove_target(folder.context(), rule), StepResult::done(InstallStatus::Removed));
    // The folder held only this file, so it goes as well; the next case has a second file that
    // keeps it.
    EXPECT_FALSE(fs::exists(rule.parent_path()));

    const fs::path kept = folder.root / "shared" / "tessarin.mdc";
    write_bytes(kept, "rule");
    write_bytes(folder.root / "shared" / "other.mdc", "theirs");
    EXPECT_EQ(remove_target(folder.context(), kept), StepResult::done(InstallStatus::Removed));
    EXPECT_TRUE(fs::exists(folder.root / "shared" / "other.mdc"));

    const fs::path dir = folder.root / "adir";
    fs::create_directories(dir);
    // The folder is empty and could be deleted, but a folder in the place of the target file is an
    // error and stays.
    const auto result = remove_target(folder.context(), dir);
    const auto* failed = std::get_if<StepResult::Failed>(&result.value);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(steps_io_of(failed->note)->operation, IoOperation::Remove);
    EXPECT_TRUE(fs::exists(dir));
}

TEST(HarnessRemoveTarget, EmptyFoldersGoAndNothingElse) {
    const StepsFolder folder;
    const fs::path skill = folder.root / "skills" / "tessarin";
    fs::create_directories(skill);
    // The second argument is the last folder that may go, itself included. false means that
    // nothing is left there.
    EXPECT_FALSE(remove_empty_folders(skill, skill.parent_path()));
    EXPECT_FALSE(fs::exists(folder.root / "skills"));

    fs::create_directories(skill);
    write_bytes(folder.root / "skills" / "theirs" / "SKILL.md", "x");
    // The inner folder goes, but `skills` still holds someone else's skill, so it stays and the
    // result is true.
    EXPECT_TRUE(remove_empty_folders(skill, skill.parent_path()));
    EXPECT_FALSE(fs::exists(skill));
    EXPECT_TRUE(fs::exists(folder.root / "skills" / "theirs" / "SKILL.md"));

    // A file in the place of a folder stays.
    write_bytes(folder.root / "file", "x");
    // Something is still at the path, so the result is true just as for a folder that isn't empty.
    EXPECT_TRUE(remove_empty_folders(folder.root / "file", folder.root / "file"));
    EXPECT_TRUE(fs::exists(folder.root / "file"));

    EXPECT_TRUE(remove_file_noted(folder.root / "file"));
    // At this level a missing file is an error, whereas remove_target turns it into the Absent
    // status.
    const auto gone = remove_file_noted(folder.root / "file");
    ASSERT_FALSE(gone);
    EXPECT_EQ(steps_io_of(gone.error())->operation, IoOperation::Remove);
}

// Deleting needs write permission on the folder only, so the system would let a 0444 file go. The
// refusal rests on a check of the file's own mode.
TEST(HarnessRemoveTarget, AFileMarkedReadOnlyIsKeptAsARewriteKeepsIt) {
    const StepsFolder folder;
    const fs::path file = folder.root / "rules" / "tessarin.mdc";
    write_bytes(file, "mine");
    fs::permissions(file, fs::perms(0444));
    const auto denied =
        steps_io(IoOperation::Remove, file, std::make_error_code(std::errc::permission_denied).message());
    EXPECT_EQ(remove_file_noted(file).error(), denied);
    EXPECT_EQ(remove_target(folder.context(), file), StepResult::failed(denied));
    EXPECT_EQ(read_bytes(file), "mine");
    // Through a link the file it leads to decides; the link is what would go.
    const fs::path link = folder.root / "link.mdc";
    fs::create_symlink(file, link);
    // Unlinking would delete only the link, yet the read-only file behind it is enough to refuse.
    EXPECT_FALSE(remove_file_noted(link));
    EXPECT_TRUE(fs::is_symlink(link));
}

// The project is tried first, then the home, and a path in neither is shown in full.
TEST(HarnessDisplayPath, RelativeToTheProjectOrTheHome) {
    struct DisplayRow {
        const char* home;
        const char* cwd;
        const char* path;
        const char* shown;
    };
    // Whole path components are compared: /home/u/project is not inside /home/u/proj, nor /work/p2
    // inside /work/p. If the current folder is the home itself, the "~" form wins over a bare
    // relative path. Extra slashes and dots are dropped first, and a byte that isn't UTF-8 is
    // shown as U+FFFD.
    const std::vector<DisplayRow> rows = {
        {"/home/u", "/home/u/proj", "/home/u/proj/.vscode/mcp.json", ".vscode/mcp.json"},
        {"/home/u", "/home/u/proj", "/home/u/.codex/config.toml", "~/.codex/config.toml"},
        {"/home/u", "/home/u/proj", "/home/u/project/x.json", "~/project/x.json"},
        {"/home/u", "/home/u", "/home/u/.codex/config.toml", "~/.codex/config.toml"},
        {"/home/u", "/home/u/", "/home/u/.cursor/mcp.json", "~/.cursor/mcp.json"},
        {"/home/u", "/work/p", "/etc/tessarin/x.json", "/etc/tessarin/x.json"},
        {"/home/u", "/work/p", "/work/p//./AGENTS.md", "AGENTS.md"},
        {"/home/u", "/work/p", "/work/p2/AGENTS.md", "/work/p2/AGENTS.md"},
        {"/home/u", "/work/p", "/home/u/bad\xFFname", "~/bad\xEF\xBF\xBDname"},
        // A current folder that is the root, however written, counts as none.
        {"/home/u", "/", "/home/u/.claude/skills/tessarin", "~/.claude/skills/tessarin"},
        {"/home/u", "/", "/tmp/x/.claude/skills/tessarin", "/tmp/x/.claude/skills/tessarin"},
        {"/home/u", "//", "/etc/tessarin/x.json", "/etc/tessarin/x.json"},
        {"/home/u", "/./", "/work/p/AGENTS.md", "/work/p/AGENTS.md"},
        {"/home/u", "", "/work/p/AGENTS.md", "/work/p/AGENTS.md"},
    };
    for (const auto& row : rows) {
        const HarnessContext context{.home = row.home, .current_dir = row.cwd, .homes = {}};
        EXPECT_EQ(display_path(context, row.path), row.shown) << row.path;
    }
}

// A project's file that leads elsewhere is refused before anything there is
// read, locked or written; the user's own files follow their links.
TEST(HarnessOutsideProject, LinksLeavingTheProjectAreRefusedInItsScopeOnly) {
    struct OutsideRow {
        const char* name;
        // Lays out links in the project (root/proj) to the outside (root/home); gives the target.
        fs::path (*lay_out)(const fs::path& root);
        // Applies only when project_dir is set; in user scope the same layout is written through.
        bool refused_in_project;
        // Where a write lands when it goes ahead, relative to root.
        const char* lands;
    };
    const std::vector<OutsideRow> rows = {
        {"link to a file outside",
         [](const fs::path& root) {
             fs::create_symlink(root / "home" / "AGENTS.md", root / "proj" / "AGENTS.md");
             return root / "proj" / "AGENTS.md";
         },
         true, "home/AGENTS.md"},
        {"file in a linked folder",
         [](const fs::path& root) {
             // The target itself is no link here; a folder above it is, so checking just the last
             // component would miss it.
             fs::create_directory_symlink(root / "home" / ".vscode", root / "proj" / ".vscode");
             return root / "proj" / ".vscode" / "mcp.json";
         },
         true, "home/.vscode/mcp.json"},
        {"missing file in a linked folder",
         [](const fs::path& root) {
             // .cursor/rules doesn't exist yet, so the target can't be resolved as a whole. The
             // existing part of the path already leads outside, and that must be enough to refuse.
             fs::create_directory_symlink(root / "home" / ".cursor", root / "proj" / ".cursor");
             return root / "proj" / ".cursor" / "rules" / "tessarin.mdc";
         },
         true, "home/.cursor/rules/tessarin.mdc"},
        // A link to nothing is replaced by the file itself.
        {"link to a missing file outside",
         [](const fs::path& root) {
             // Nothing exists at the far end, so there is no outside file to protect. The write
             // puts a plain file where the link was.
             fs::create_symlink(root / "home" / "GEMINI.md", root / "proj" / "GEMINI.md");
             return root / "proj" / "GEMINI.md";
         },
         false, "proj/GEMINI.md"},
        {"link inside the project",
         [](const fs::path& root) {
             write_bytes(root / "proj" / "AGENTS.md", "ours\n");
             // A relative link, resolved from the folder it is in. It stays inside the project, so
             // the write follows it to AGENTS.md.
             fs::create_symlink("AGENTS.md", root / "proj" / "CLAUDE.md");
             return root / "proj" / "CLAUDE.md";
         },
         false, "proj/AGENTS.md"},
        {"missing file", [](const fs::path& root) { return root / "proj" / ".pi" / "mcp.json"; }, false,
         "proj/.pi/mcp.json"},
    };
    // Every layout runs in both scopes, so the user rows show that the refusals come from
    // project_dir and not from the links.
    for (const bool project_scope : {true, false}) {
        for (const auto& row : rows) {
            const StepsFolder folder;
            const fs::path& root = folder.root;
            write_bytes(root / "home" / "AGENTS.md", "mine\n");
            write_bytes(root / "home" / ".vscode" / "mcp.json", "{}");
            // Made without a `rules` folder, which the row for a missing file in a linked folder
            // relies on.
            fs::create_directories(root / "home" / ".cursor");
            fs::create_directories(root / "proj");
            const fs::path target = row.lay_out(root);
            const fs::path lands = root / row.lands;
            const std::string label = std::string(row.name) + (project_scope ? " (project)" : " (user)");

            WriteContext context = folder.context();
            // The trailing "." makes sure the project folder is normalised before the target is
            // compared with it.
            if (project_scope) context.project_dir = root / "proj" / ".";
            // Recorded before the write, as it decides between Updated and Created. For GEMINI.md,
            // `lands` is the dangling link itself; exists() follows it and gives false, so Created
            // is expected.
            const bool existed = fs::exists(lands);
            const std::string before = read_bytes(lands);
            const auto written = write_file_locked(context, target, "new\n");
            if (project_scope && row.refused_in_project) {
                // Refused is a result of its own, apart from Failed, and names the path inside the
                // project.
                const auto refusal = StepResult::refused(InstallNote{InstallNote::OutsideProject{target}});
                EXPECT_EQ(written, refusal) << label;
                EXPECT_EQ(remove_target(context, target), refusal) << label;
                EXPECT_EQ(fs::exists(lands), existed) << label;
                EXPECT_EQ(read_bytes(lands), before) << label;
                // Not even the lock folder was made, so the refusal came before locking.
                EXPECT_FALSE(fs::exists(folder.locks)) << label;
            } else {
                EXPECT_EQ(written, StepResult::done(existed ? InstallStatus::Updated : InstallStatus::Created))
                    << label;
                EXPECT_EQ(read_bytes(lands), "new\n") << label;
                // Runs on the file just written, so Removed is expected in every row, including
                // those where nothing existed at first.
                EXPECT_EQ(remove_target(context, target), StepResult::done(InstallStatus::Removed)) << label;
            }
            // Checked in both scopes: writing through the dangling link would have created this
            // file in the home.
            EXPECT_FALSE(fs::exists(root / "home" / "GEMINI.md")) << label;
        }
    }
}

}  // namespace
}  // namespace corvu
