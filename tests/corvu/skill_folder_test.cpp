/*
 * Runs install_skill_folder against real folders and compares its result and the bytes left on
 * disk. SkillSite gives each case a scratch project, put fills the skill folder, and files reads
 * it back as a map that can be compared whole. The main test takes each case through a dry run, a
 * real run and a second real run, in that order, on the same folder. The others check how
 * ownership is read from the marker in SKILL.md, and that unreadable or outside files are left as
 * they were.
 */
#include "corvu/skill_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/corvu/scratch_folder.hpp"

namespace corvu {
namespace {

namespace fs = std::filesystem;

// The new and old texts differ in the version after the marker and in the body. Both carry
// "generated-by: tessarin", so the old one counts as ours and may be replaced.
const std::string kNewSkill = "---\nname: tessarin\nmetadata:\n  generated-by: tessarin 0.1.1\n---\n\nbody\n";
const std::string kOldSkill = "---\nname: tessarin\nmetadata:\n  generated-by: tessarin 0.0.9\n---\n\nold body\n";
const std::string kGuide = "# the guide\n";

InstallPayload skill_payload() {
    InstallPayload payload;
    payload.name = "tessarin";
    payload.skill_md = kNewSkill;
    payload.skill_files = {{"references/syntax.md", kGuide}};
    return payload;
}

/// A project folder whose skill folder ".agents/skills/tessarin" a case fills;
/// every file below the project is read back as a map of relative paths.
struct SkillSite {
    // The order of these members matters: project is made through scratch, and folder is built
    // from project. Only the project folder is created here; the skill folder is just a path until
    // put or an install makes it, which is what the "missing" case relies on.
    testing::ScratchFolder scratch;
    fs::path project = scratch.folder("project");
    fs::path folder = project / ".agents" / "skills" / "tessarin";

    void put(const std::string& relative, const std::string& text) const {
        const auto path = folder / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // Folders are listed too, with a trailing "/" and empty text, so that an empty "references/"
    // left behind by an install would show up as a difference.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> found;
        // Iterating over a folder that does not exist would throw; here it simply counts as
        // holding nothing.
        if (!fs::exists(folder)) return found;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const auto relative = fs::relative(entry.path(), folder).generic_string();
            if (entry.is_directory()) {
                found[relative + "/"] = "";
                continue;
            }
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            found[relative] = text.str();
        }
        return found;
    }

    WriteContext context(bool dry_run, bool project_scope) const {
        WriteContext context;
        // The locks lie beside the project, not in it, so files does not see them.
        context.lock_dir = scratch.path() / "locks";
        context.dry_run = dry_run;
        if (project_scope) context.project_dir = project;
        return context;
    }
};

using Files = std::map<std::string, std::string>;

TEST(SkillFolder, StatusesAndWhatIsLeftInTheFolder) {
    struct Case {
        const char* name;
        Files before;
        bool project_scope;
        InstallStatus status;
        Files after;
    };
    // Also used as a starting state, where put meets the key "references/": its parent path is the
    // folder itself, which gets created, and opening a folder as a file then fails without a
    // throw. The result is just the folder.
    const Files full = {{"SKILL.md", kNewSkill}, {"references/", ""}, {"references/syntax.md", kGuide}};
    const Files foreign = {{"SKILL.md", "my own skill\n"}, {"references/syntax.md", "mine\n"}, {"notes.txt", "n\n"}};
    // SKILL.md decides the outcome. Without it the status is Created, even if other files are
    // there, and those stay. With the marker anywhere in its text the files are brought up to
    // date; without the marker nothing is touched. Project scope installs SKILL.md alone, so a
    // guide left from a full install is removed together with its emptied "references/" folder,
    // and that counts as Updated.
    const std::vector<Case> cases = {
        {"missing", {}, false, InstallStatus::Created, full},
        {"empty folder",
         {{"other.txt", "x"}},
         false,
         InstallStatus::Created,
         {{"SKILL.md", kNewSkill}, {"references/", ""}, {"references/syntax.md", kGuide}, {"other.txt", "x"}}},
        {"older marker",
         {{"SKILL.md", kOldSkill}, {"references/syntax.md", "old guide\n"}},
         false,
         InstallStatus::Updated,
         full},
        {"marker in the body",
         {{"SKILL.md", "# mine\nsee generated-by: tessarin somewhere\n"}},
         false,
         InstallStatus::Updated,
         full},
        {"foreign",
         foreign,
         false,
         InstallStatus::Skipped,
         {{"SKILL.md", "my own skill\n"},
          {"references/", ""},
          {"references/syntax.md", "mine\n"},
          {"notes.txt", "n\n"}}},
        {"foreign in a project",
         foreign,
         true,
         InstallStatus::Skipped,
         {{"SKILL.md", "my own skill\n"},
          {"references/", ""},
          {"references/syntax.md", "mine\n"},
          {"notes.txt", "n\n"}}},
        {"only the guide differs",
         {{"SKILL.md", kNewSkill}, {"references/syntax.md", "old guide\n"}},
         false,
         InstallStatus::Updated,
         full},
        {"the guide is missing", {{"SKILL.md", kNewSkill}}, false, InstallStatus::Updated, full},
        {"all as it should be", full, false, InstallStatus::Unchanged, full},
        {"project, fresh", {}, true, InstallStatus::Created, {{"SKILL.md", kNewSkill}}},
        {"project, left-over guide", full, true, InstallStatus::Updated, {{"SKILL.md", kNewSkill}}},
        {"project, as it should be",
         {{"SKILL.md", kNewSkill}},
         true,
         InstallStatus::Unchanged,
         {{"SKILL.md", kNewSkill}}},
    };
    for (const auto& c : cases) {
        const SkillSite site;
        for (const auto& [path, text] : c.before) site.put(path, text);
        // Read from disk rather than taken from the case, because the case may list files without
        // the folders that hold them.
        const auto before = site.files();
        const auto project = c.project_scope;
        // The dry run comes first, while the folder is still in its starting state, and must
        // report the same status as the real run that follows.
        EXPECT_EQ(install_skill_folder(site.context(true, project), skill_payload(), site.folder, project),
                  StepResult::done(c.status))
            << c.name << " (dry run)";
        EXPECT_EQ(site.files(), before) << c.name << ": a dry run writes and removes nothing";
        EXPECT_EQ(install_skill_folder(site.context(false, project), skill_payload(), site.folder, project),
                  StepResult::done(c.status))
            << c.name;
        EXPECT_EQ(site.files(), c.after) << c.name;
        // A foreign skill is still foreign on the second run. After any other status the folder is
        // already as wanted, so nothing is left to change.
        const auto again = c.status == InstallStatus::Skipped ? InstallStatus::Skipped : InstallStatus::Unchanged;
        EXPECT_EQ(install_skill_folder(site.context(false, project), skill_payload(), site.folder, project),
                  StepResult::done(again))
            << c.name << " (second run)";
    }
}

// The marker must carry the name asked for, in the same case: "tessarin" is foreign when asked
// about "other", and "Tessarin" is foreign to "tessarin".
TEST(SkillFolder, WhoseSkillItIs) {
    const SkillSite site;
    const auto skill_md = site.folder / "SKILL.md";
    EXPECT_EQ(is_generated_skill("tessarin", skill_md), SkillState::Missing);
    site.put("SKILL.md", "x\ngenerated-by: tessarin\n");
    EXPECT_EQ(is_generated_skill("tessarin", skill_md), SkillState::Ours);
    EXPECT_EQ(is_generated_skill("other", skill_md), SkillState::Foreign);
    site.put("SKILL.md", "generated-by: Tessarin\n");
    EXPECT_EQ(is_generated_skill("tessarin", skill_md), SkillState::Foreign);

    // A file that is not UTF-8 is neither: it is left alone with a read note.
    site.put("SKILL.md", "generated-by: tessarin \xff\n");
    const auto unreadable = is_generated_skill("tessarin", skill_md);
    // The checks below read the error and then dereference the note, so the test has to stop here
    // if there is none.
    ASSERT_FALSE(unreadable);
    const auto* io = std::get_if<InstallNote::Io>(&unreadable.error().value);
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->operation, IoOperation::Read);
    const auto result = install_skill_folder(site.context(false, false), skill_payload(), site.folder, false);
    EXPECT_TRUE(std::holds_alternative<StepResult::Failed>(result.value));
    EXPECT_EQ(site.files(), (Files{{"SKILL.md", "generated-by: tessarin \xff\n"}}));
}

// The link's target carries our marker, so an install that followed the link would take the skill
// for its own and overwrite a file outside the project. The refusal has to come from where the
// path leads, not from what the file says.
TEST(SkillFolder, AProjectSkillThatLeadsOutsideIsRefusedUnread) {
    const SkillSite site;
    const auto outside = site.scratch.folder("elsewhere") / "SKILL.md";
    std::ofstream(outside) << kOldSkill;
    fs::create_directories(site.folder);
    fs::create_symlink(outside, site.folder / "SKILL.md");
    const auto result = install_skill_folder(site.context(false, true), skill_payload(), site.folder, true);
    ASSERT_TRUE(std::holds_alternative<StepResult::Refused>(result.value));
    EXPECT_TRUE(
        std::holds_alternative<InstallNote::OutsideProject>(std::get<StepResult::Refused>(result.value).note.value));
    std::ifstream in(outside);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), kOldSkill);
}

}  // namespace
}  // namespace corvu
