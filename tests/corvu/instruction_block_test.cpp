/*
 * Checks that a marked block of instructions can be written into a text file and taken out again
 * without disturbing the text around it. A table drives the main test: each row seeds a scratch
 * folder, runs one install or uninstall, then compares the returned status, the file's bytes and
 * the backup. Two further tests cover what single steps can't show: an uninstall that restores the
 * backup after an install, and the marker search on plain strings.
 */
#include "corvu/instruction_block.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "corvu/backup.hpp"
#include "tests/corvu/edit_files.hpp"
#include "tests/corvu/scratch_folder.hpp"

namespace corvu {
namespace {

namespace fs = std::filesystem;
using testing::edit_read;
using testing::edit_write;

// The markers must match what the library builds from the name "tessarin" that install() and
// uninstall() pass; with another name here the expected texts would no longer fit.
const std::string kBlockStart = "<!-- tessarin:start -->";
const std::string kBlockEnd = "<!-- tessarin:end -->";
// Ends at the end marker without a line break, so a row has to spell out the breaks that follow
// the block.
const std::string kBlock = kBlockStart + "\nUse tessarin.\n" + kBlockEnd;
const std::string kCrlfBlock = kBlockStart + "\r\nUse tessarin.\r\n" + kBlockEnd;
// The loop compares `after` with this by value, so no row may expect this text as real file
// content.
const std::string kBlockGone = "(deleted)";

struct BlockFiles {
    testing::ScratchFolder scratch;
    WriteContext context;
    // Initialised from `scratch`, which therefore has to stay declared above it. This only names a
    // path, so a test that writes nothing starts with a missing file.
    fs::path file = scratch.path() / "project" / "AGENTS.md";

    BlockFiles() { context.lock_dir = scratch.path() / "locks"; }
    // Trailing white space of the instructions, Unicode's included, is not written.
    StepResult install() { return install_instruction_block(context, file, "tessarin", "Use tessarin.\u3000\n\n"); }
    StepResult uninstall() { return remove_instruction_block(context, file, "tessarin"); }
    bool has_backup() const { return fs::exists(backup_path(file)); }
};

struct BlockRow {
    const char* what;
    // A row without a file must also have `backup` false, because the loop dereferences this to
    // check the saved bytes.
    std::optional<std::string> before;  // none: no file
    bool install;
    StepResult result;
    std::string after;  // or kBlockGone
    // A file that existed is saved before its first change, whatever it
    // holds (the block may be the user's own), unless it is blank or an
    // uninstall deletes it.
    bool backup;
};

TEST(InstructionBlock, InstallAndUninstallCases) {
    using S = InstallStatus;
    const auto done = [](S status) { return StepResult::done(status); };
    const StepResult unmatched = StepResult::refused({InstallNote::UnmatchedMarker{kBlockStart, kBlockEnd}});
    // Blank lines around the block are normalised: in the first row the three breaks after "keep"
    // become two, which is one blank line. A file of nothing but white space, U+00A0 included, is
    // treated like a missing one, hence Created rather than Updated and no backup. Unpaired or
    // reversed markers give a refusal, since they don't enclose a block that could be replaced or
    // cut.
    const std::vector<BlockRow> rows = {
        {"appended after one blank line", "# Notes\nkeep\n\n\n", true, done(S::Updated),
         "# Notes\nkeep\n\n" + kBlock + "\n", true},
        {"a missing file", std::nullopt, true, done(S::Created), kBlock + "\n", false},
        {"a blank file is created without a backup", " \n\u00A0\n", true, done(S::Created), kBlock + "\n", false},
        {"the same block is unchanged", "a\n\n" + kBlock + "\n", true, done(S::Unchanged), "a\n\n" + kBlock + "\n",
         false},
        {"a user-edited block is replaced in the file's CR LF lines",
         "x\r\n\r\n" + kBlockStart + "\r\nmine\r\n" + kBlockEnd + "\r\n\r\ny\r\n", true, done(S::Updated),
         "x\r\n\r\n" + kCrlfBlock + "\r\n\r\ny\r\n", true},
        {"appended to a CR LF file in CR LF", "# Notes\r\nkeep\r\n", true, done(S::Updated),
         "# Notes\r\nkeep\r\n\r\n" + kCrlfBlock + "\r\n", true},
        {"the same block in CR LF is unchanged", "a\r\n\r\n" + kCrlfBlock + "\r\n", true, done(S::Unchanged),
         "a\r\n\r\n" + kCrlfBlock + "\r\n", false},
        {"a blank CR LF file", " \r\n", true, done(S::Created), kCrlfBlock + "\r\n", false},
        {"only the first block counts", kBlockStart + "\nold\n" + kBlockEnd + "\n" + kBlock, true, done(S::Updated),
         kBlock + "\n" + kBlock, true},
        {"a file holding only a block of its own is saved: it may be the user's",
         kBlockStart + "\nmine\n" + kBlockEnd + "\n", true, done(S::Updated), kBlock + "\n", true},
        {"a start marker alone", "a\n" + kBlockStart + "\n", true, unmatched, "a\n" + kBlockStart + "\n", false},
        {"an end marker alone", kBlockEnd + "\n", false, unmatched, kBlockEnd + "\n", false},
        {"markers in the wrong order", kBlockEnd + "\n" + kBlockStart + "\n", true, unmatched,
         kBlockEnd + "\n" + kBlockStart + "\n", false},
        {"uninstall leaves one line break, the file's own, after the last line", "# Notes\r\n\r\n" + kBlock + "\n\n",
         false, done(S::Removed), "# Notes\r\n", true},
        {"uninstall joins the text around with one blank line", "a\n\n\n" + kBlock + "\n\n  b\n", false,
         done(S::Removed), "a\n\nb\n", true},
        {"uninstall joins CR LF text with a CR LF blank line", "a\r\n\r\n" + kCrlfBlock + "\r\n\r\nb\r\n", false,
         done(S::Removed), "a\r\n\r\nb\r\n", true},
        {"uninstall keeps the text after a leading block", kBlock + "\n\nb\n", false, done(S::Removed), "b\n", true},
        {"uninstall of a file holding only the block deletes it", "\n" + kBlock + "\n", false, done(S::Removed),
         kBlockGone, false},
        {"uninstall without a block", "a\n", false, done(S::Absent), "a\n", false},
        {"uninstall of a missing file", std::nullopt, false, done(S::Absent), kBlockGone, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Built anew for each row, so a backup left by one row can't affect the check of the next.
        BlockFiles files;
        if (row.before) edit_write(files.file, *row.before);
        EXPECT_EQ(row.install ? files.install() : files.uninstall(), row.result);
        if (row.after == kBlockGone) {
            EXPECT_FALSE(fs::exists(files.file));
        } else {
            EXPECT_EQ(edit_read(files.file), row.after);
        }
        EXPECT_EQ(files.has_backup(), row.backup);
        if (row.backup) {
            EXPECT_EQ(edit_read(backup_path(files.file)), *row.before);
        }
    }
}

// The first text ends in a blank line that a plain removal would cut to one line break, so getting
// it back exactly shows that the bytes came from the backup. The second is blank, so its install
// saves no backup; the test writes one itself, and the uninstall must then restore the blank file
// instead of deleting it.
TEST(InstructionBlock, UninstallGivesAMatchingBackupBack) {
    for (const std::string before : {"# Notes\r\nkeep\r\n\r\n", "\n"}) {
        BlockFiles files;
        edit_write(files.file, before);
        ASSERT_EQ(files.install(), StepResult::done(before == "\n" ? InstallStatus::Created : InstallStatus::Updated));
        files.context.dry_run = true;
        // The dry run must leave the block in place: the same call made after it has to report
        // Removed again, not Absent.
        EXPECT_EQ(files.uninstall(), StepResult::done(InstallStatus::Removed));
        files.context.dry_run = false;
        if (before == "\n") edit_write(backup_path(files.file), before);
        EXPECT_EQ(files.uninstall(), StepResult::done(InstallStatus::Removed));
        EXPECT_EQ(edit_read(files.file), before);
    }
}

TEST(InstructionBlock, FindsTheBlockByTheFirstOfEachMarker) {
    const std::string text = "a " + kBlock + " b " + kBlockEnd;
    const auto span = find_managed_block(text, "tessarin");
    // The outer value tells whether the search succeeded, the inner one whether it found a block.
    ASSERT_TRUE(span && *span);
    // The span is a half-open byte range. The block is 59 bytes long, so it runs from 2 to 61,
    // just past the first end marker; the second end marker, after " b ", is ignored.
    EXPECT_EQ(**span, (BlockSpan{2, 2 + kBlock.size()}));
    const auto none = find_managed_block("<!-- other:start -->", "tessarin");
    // A marker of another name is neither a match nor an unmatched marker: the search succeeds and
    // finds nothing.
    EXPECT_TRUE(none && !*none);
    EXPECT_EQ(managed_block("n", "x \t\n\u2029"), "<!-- n:start -->\nx\n<!-- n:end -->");
}

}  // namespace
}  // namespace corvu
