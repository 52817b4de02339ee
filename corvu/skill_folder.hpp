#pragma once
// A skill folder: "SKILL.md" and the payload's other files, written only
// where this program wrote them before or where there is no skill yet. A
// folder of the same name that someone else made is never touched.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "corvu/file_steps.hpp"
#include "corvu/install_payload.hpp"
#include "corvu/install_result.hpp"

namespace corvu {

enum class SkillState {
    /// "SKILL.md" exists without this program's marker.
    Foreign,
    /// "SKILL.md" carries the marker.
    Ours,
    /// There is no "SKILL.md".
    Missing,
};

/// "generated-by: {name}", anywhere in the file.
std::string skill_marker(std::string_view name);

/// Whose the skill is that `skill_md` holds; an `Io` read note when the file
/// exists but cannot be read as UTF-8 text.
std::expected<SkillState, InstallNote> is_generated_skill(std::string_view name, const std::filesystem::path& skill_md);

/// Writes the payload's skill into `folder`: `Skipped` for a foreign skill,
/// else the status of "SKILL.md", `Updated` also when only another file
/// changed. With `skill_md_only` the other files are removed instead, so the
/// folder ends up holding "SKILL.md" alone. The first failing step ends it.
StepResult install_skill_folder(const WriteContext& context, const InstallPayload& payload,
                                const std::filesystem::path& folder, bool skill_md_only);

}  // namespace corvu
