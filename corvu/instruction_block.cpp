/*
 * Edits the marked block in a text and hands those edits to the file steps that run them on a
 * path. find_managed_block locates the block for both directions; install_block_text replaces or
 * appends it, and remove_block_text cuts it out and closes the gap. These text functions touch no
 * file, and the two functions at the end wrap them for run_install_edit and run_removal_edit. An
 * unmatched marker stops either edit with a note before any text is built.
 */
#include "corvu/instruction_block.hpp"

#include <fmt/format.h>

#include "platform/utf8_text.hpp"

namespace corvu {
namespace fs = std::filesystem;
using tessarin::platform::trim_white_space;
using tessarin::platform::trim_white_space_end;
using tessarin::platform::trim_white_space_start;

namespace {

// Searching and writing share these two functions. A change to the marker form would leave blocks
// already in users' files unrecognized, and an install would append a second one.
std::string block_start_marker(std::string_view name) { return fmt::format("<!-- {}:start -->", name); }
std::string block_end_marker(std::string_view name) { return fmt::format("<!-- {}:end -->", name); }

/// The line break of the text's first line, which every line setup writes
/// into it takes; a line feed for a text of one line.
std::string_view block_line_break(std::string_view text) {
    // Only the first line feed decides, even in a text of mixed line breaks. The test for a
    // position above 0 keeps the look at the preceding character inside the text when it begins
    // with a line feed.
    const auto lf = text.find('\n');
    return lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

/// `text`, written with line feeds, in the line breaks `line_break`.
std::string with_line_breaks(std::string_view text, std::string_view line_break) {
    if (line_break == "\n") return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        // Each line feed is swapped without a look at what precedes it, so the input must hold
        // bare line feeds: "\r\n" would come out as "\r\r\n".
        if (c == '\n') {
            out += line_break;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::expected<std::optional<BlockSpan>, InstallNote> find_managed_block(std::string_view text, std::string_view name) {
    const std::string start = block_start_marker(name);
    const std::string end = block_end_marker(name);
    const auto at_start = text.find(start);
    const auto at_end = text.find(end);
    if (at_start == std::string_view::npos && at_end == std::string_view::npos) return std::optional<BlockSpan>{};
    // Without a proper pair the extent of the block is unknown, and replacing it could swallow the
    // user's own text.
    if (at_start == std::string_view::npos || at_end == std::string_view::npos || at_end < at_start)
        return std::unexpected(InstallNote{InstallNote::UnmatchedMarker{start, end}});
    // The end is exclusive. For the name "demo" the end marker has 17 characters, so markers at 10
    // and 50 give the span 10 to 67.
    return BlockSpan{at_start, at_end + end.size()};
}

// No line break follows the end marker, so the result can be compared with a found span as it is;
// install_block_text adds one where it appends or starts a file.
std::string managed_block(std::string_view name, std::string_view instructions) {
    return fmt::format("{}\n{}\n{}", block_start_marker(name), trim_white_space_end(instructions),
                       block_end_marker(name));
}

std::expected<EditedText, InstallNote> install_block_text(const std::optional<std::string>& text, std::string_view name,
                                                          std::string_view instructions) {
    // A missing file and an empty one are handled alike from here on.
    const std::string_view present = text ? std::string_view(*text) : std::string_view{};
    auto span = find_managed_block(present, name);
    if (!span) return std::unexpected(std::move(span.error()));
    // A file of CR LF lines gets CR LF lines from us too.
    const std::string_view line_break = block_line_break(present);
    // Converted before the comparison below; otherwise an up-to-date block in a CR LF file would
    // differ on every run and be reported as updated.
    const std::string block = with_line_breaks(managed_block(name, instructions), line_break);
    if (*span) {
        const auto [begin, end] = **span;
        if (present.substr(begin, end - begin) == block)
            return EditedText{InstallStatus::Unchanged, std::string(present)};
        return EditedText{InstallStatus::Updated,
                          fmt::format("{}{}{}", present.substr(0, begin), block, present.substr(end))};
    }
    if (trim_white_space(present).empty())
        return EditedText{InstallStatus::Created, block + std::string(line_break), true};
    // Trailing white space goes first, so exactly one blank line separates the two: "A\n\n\n"
    // becomes "A\n\n", the block and "\n".
    return EditedText{InstallStatus::Updated,
                      fmt::format("{1}{0}{0}{2}{0}", line_break, trim_white_space_end(present), block)};
}

std::expected<std::optional<RemovalTexts>, InstallNote> remove_block_text(std::string_view text,
                                                                          std::string_view name) {
    auto span = find_managed_block(text, name);
    if (!span) return std::unexpected(std::move(span.error()));
    if (!*span) return std::optional<RemovalTexts>{};
    // White space on both sides of the block is dropped, including the blank line an install put
    // before it; the cases below put back what is needed. "A\n\n", block, "\nB\n" gives
    // "A\n\nB\n", and "A\n\n", block, "\n" gives "A\n".
    const std::string_view before = trim_white_space_end(text.substr(0, (*span)->begin));
    const std::string_view after = trim_white_space_start(text.substr((*span)->end));
    const std::string_view line_break = block_line_break(text);
    std::string rest;
    if (!before.empty() && !after.empty()) {
        rest = fmt::format("{1}{0}{0}{2}", line_break, before, after);
    } else if (!before.empty()) {
        rest = fmt::format("{}{}", before, line_break);
    } else {
        // Either only text after the block is left, or nothing at all; the empty result marks the
        // file for deletion.
        rest = std::string(after);
    }
    RemovalTexts removal;
    removal.candidates.push_back(rest);
    // Read before `rest` is moved from on the next line.
    removal.delete_file = rest.empty();
    removal.remaining = std::move(rest);
    return removal;
}

namespace {

// The edit copies the view, not its characters, so the name must stay alive as long as the edit is
// used.
RemovalEdit block_removal(std::string_view name) {
    return [=](const std::string& present) { return remove_block_text(present, name); };
}

}  // namespace

StepResult install_instruction_block(const WriteContext& context, const fs::path& path, std::string_view name,
                                     std::string_view instructions) {
    return run_install_edit(context, path, [&](const std::optional<std::string>& present) {
        return install_block_text(present, name, instructions);
    });
}

StepResult remove_instruction_block(const WriteContext& context, const fs::path& path, std::string_view name) {
    return run_removal_edit(context, path, block_removal(name));
}

}  // namespace corvu
