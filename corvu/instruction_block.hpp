#pragma once
// The managed block of a project's instruction file (AGENTS.md, CLAUDE.md,
// GEMINI.md): the instructions between "<!-- NAME:start -->" and
// "<!-- NAME:end -->" lines, installed, replaced and removed with the text
// around them kept.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "corvu/file_edit.hpp"
#include "corvu/file_steps.hpp"
#include "corvu/install_result.hpp"

namespace corvu {

/// Where the block lies: from the start of its start marker to just past its
/// end marker.
struct BlockSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const BlockSpan&) const = default;
};

/// The block in `text`, by the first occurrence of each marker; none when
/// neither is there. One marker alone, or the end marker first, is the note
/// `UnmatchedMarker` with both markers.
std::expected<std::optional<BlockSpan>, InstallNote> find_managed_block(std::string_view text, std::string_view name);

/// The block setup writes: the start marker, a line feed, the instructions
/// without trailing white space, a line feed, the end marker.
std::string managed_block(std::string_view name, std::string_view instructions);

/// The install edit on a text (none: a missing file): a block is replaced
/// (`Updated`, or `Unchanged` when equal); a blank text becomes the block and
/// a line break (`Created`, written as new); otherwise the block is appended
/// after one blank line (`Updated`). The lines written take the line break of
/// the text's first line (CR LF or LF).
std::expected<EditedText, InstallNote> install_block_text(const std::optional<std::string>& text, std::string_view name,
                                                          std::string_view instructions);

/// The uninstall edit on a text: none without a block; else the text around
/// the block, joined by one blank line in the text's own line breaks, the
/// only candidate and what is written, or nothing left (the file deleted).
std::expected<std::optional<RemovalTexts>, InstallNote> remove_block_text(std::string_view text, std::string_view name);

/// The install edit of the file under its lock, which it takes itself.
StepResult install_instruction_block(const WriteContext& context, const std::filesystem::path& path,
                                     std::string_view name, std::string_view instructions);

/// The uninstall edit of the file under its lock, which it takes itself.
StepResult remove_instruction_block(const WriteContext& context, const std::filesystem::path& path,
                                    std::string_view name);

}  // namespace corvu
