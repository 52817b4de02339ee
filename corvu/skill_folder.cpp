/*
 * Installs a skill folder, using a marker in "SKILL.md" to tell its own skills from those of
 * others. The path check comes first, then the ownership test, then "SKILL.md", and last the extra
 * files, which are written or removed. Each step's result either ends the install or feeds the
 * final status.
 */
#include "corvu/skill_folder.hpp"

namespace corvu {
namespace fs = std::filesystem;

std::string skill_marker(std::string_view name) { return "generated-by: " + std::string(name); }

std::expected<SkillState, InstallNote> is_generated_skill(std::string_view name, const fs::path& skill_md) {
    auto text = read_text_file(skill_md);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!*text) return SkillState::Missing;
    // The marker may stand anywhere in the text; an existing but empty file has none and so counts
    // as foreign.
    return (*text)->find(skill_marker(name)) != std::string::npos ? SkillState::Ours : SkillState::Foreign;
}

StepResult install_skill_folder(const WriteContext& context, const InstallPayload& payload, const fs::path& folder,
                                bool skill_md_only) {
    const auto skill_md = folder / "SKILL.md";
    // The marker test reads the file: a project's link that leads elsewhere
    // is refused before that.
    if (auto outside = outside_project(context, skill_md)) return StepResult::refused(std::move(*outside));
    auto state = is_generated_skill(payload.name, skill_md);
    if (!state) return StepResult::failed(std::move(state.error()));
    // Returning here, before the first write or removal, is what keeps a foreign folder untouched,
    // extra files included.
    if (*state == SkillState::Foreign) return StepResult::done(InstallStatus::Skipped);

    auto written = write_file_locked(context, skill_md, payload.skill_md);
    const auto* main = std::get_if<StepResult::Done>(&written.value);
    // Anything but `Done` goes back to the caller as it is, and the extra files are not tried.
    if (!main) return written;
    bool changed = false;
    for (const auto& extra : payload.skill_files) {
        const auto path = folder / fs::path(extra.path);
        auto step = skill_md_only ? remove_target(context, path) : write_file_locked(context, path, extra.text);
        const auto* done = std::get_if<StepResult::Done>(&step.value);
        if (!done) return step;
        // Removing a file that was already gone is no change, so only `Removed` counts there; for
        // a write, every status but `Unchanged` does.
        changed |= skill_md_only ? done->status == InstallStatus::Removed : done->status != InstallStatus::Unchanged;
    }
    // An unchanged "SKILL.md" with one newly created extra file reports `Updated`; a created
    // "SKILL.md" stays `Created` whatever the extras did.
    if (main->status == InstallStatus::Unchanged && changed) return StepResult::done(InstallStatus::Updated);
    return StepResult::done(main->status);
}

}  // namespace corvu
