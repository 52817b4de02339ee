/*
 * Reads, installs and removes one server under `mcp_servers` in a TOML text. A server may be
 * written as a table of its own or as an inline table, and `mcp_servers` itself may be inline too,
 * so each operation first finds out which form it has. Edits are computed against the document's
 * present text and applied before the next ones are computed, since their offsets hold for that
 * text only. The text functions touch no file; the two step functions at the end pass them as
 * callbacks to the shared file runners.
 */
#include "corvu/toml_config.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/utf8_text.hpp"

namespace corvu {
namespace fs = std::filesystem;
using tessarin::platform::TomlDocument;
using tessarin::platform::TomlEdits;
using tessarin::platform::TomlEntry;
using tessarin::platform::TomlKeyValue;
using tessarin::platform::TomlPath;
using tessarin::platform::TomlTable;
using tessarin::platform::TomlValue;
using tessarin::platform::TomlValueKind;

namespace {

constexpr std::string_view kServersKey = "mcp_servers";

using TomlMembers = std::vector<std::pair<std::string, TomlValue>>;

// A string becomes a TOML string, and a list becomes an array of strings in the same order.
TomlValue toml_assignment_value(const CodexAssignment& assignment) {
    if (const auto* text = std::get_if<std::string>(&assignment.value)) return TomlValue::string(*text);
    std::vector<TomlValue> items;
    for (const auto& item : std::get<std::vector<std::string>>(assignment.value))
        items.push_back(TomlValue::string(item));
    return TomlValue::array(std::move(items));
}

/// Decoded values: a literal string equals a basic one of the same text.
bool toml_assignment_holds(const TomlValue* value, const CodexAssignment& assignment) {
    // A missing value never holds the assignment, so callers may pass a lookup's result without
    // testing it.
    if (!value) return false;
    if (const auto* text = std::get_if<std::string>(&assignment.value)) {
        return value->as_string() && *value->as_string() == *text;
    }
    const auto& list = std::get<std::vector<std::string>>(assignment.value);
    // The sizes are compared first so that the loop can index both lists. Order counts: ["a", "b"]
    // does not hold ["b", "a"].
    if (value->kind() != TomlValueKind::Array || value->array_items().size() != list.size()) return false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string* item = value->array_items()[i].as_string();
        if (!item || *item != list[i]) return false;
    }
    return true;
}

// Accepts null, which lets callers pass an entry's value directly when the entry may be a table
// instead.
bool is_inline_table(const TomlValue* value) { return value && value->kind() == TomlValueKind::InlineTable; }

/// The server's table as a header, implicit or dotted table, or as an inline
/// table value; the lookups the edits need of either.
template <class Lookup>
bool toml_table_matches(const CodexServerTable& table, Lookup&& present) {
    // `present` returns a pair: whether the key exists in any form, and its value to compare. Keys
    // that are neither assigned nor cleared are not looked at, so a user's own settings in the
    // table do not make it differ.
    for (const auto& assignment : table.assignments) {
        if (!toml_assignment_holds(present(assignment.key).second, assignment)) return false;
    }
    // Only existence matters here: a key to clear counts against the match whatever it holds, a
    // sub-table such as [mcp_servers.x.env] included.
    for (const auto key : table.cleared_keys) {
        if (present(key).first) return false;
    }
    return true;
}

bool toml_table_matches(const TomlTable& t, const CodexServerTable& table) {
    return toml_table_matches(table, [&](std::string_view key) {
        return std::pair{t.find(key) != nullptr, t.get_value(key)};
    });
}

// Members of an inline table are all values, so one lookup answers both halves of the pair.
bool toml_inline_matches(const TomlValue& t, const CodexServerTable& table) {
    return toml_table_matches(table, [&](std::string_view key) {
        const TomlValue* value = t.inline_get(key);
        return std::pair{value != nullptr, value};
    });
}

// Serves both a text that does not parse and an edit whose result does not, so the two are
// reported in the same form.
InstallNote toml_edit_invalid(const tessarin::platform::TomlParseError& e) {
    return InstallNote{InstallNote::TomlInvalid{fmt::format("{} on line {} column {}", e.message(), e.line, e.column)}};
}

/// Makes edits computed on the document; none is nothing to do.
std::expected<void, InstallNote> toml_edit(TomlDocument& doc, const std::optional<TomlEdits>& edits) {
    // No edits counts as success, which is how clearing a key that is not there passes quietly.
    if (!edits) return {};
    if (auto applied = doc.apply(*edits); !applied) return std::unexpected(toml_edit_invalid(applied.error()));
    return {};
}

/// The keys to clear go, then the assignments are set together in the
/// server's table (made when missing). A key that goes is an edit of its own:
/// what is left of the text around it decides where the next one ends.
std::expected<void, InstallNote> toml_apply(TomlDocument& doc, std::string_view server_name,
                                            const CodexServerTable& table) {
    for (const auto key : table.cleared_keys) {
        // A failure here can leave `doc` with some keys already removed. The caller then returns
        // the error and drops the document, so no half-edited text gets out.
        if (auto done = toml_edit(doc, doc.remove({kServersKey, server_name, key})); !done) return done;
    }
    std::vector<TomlKeyValue> values;
    for (const auto& assignment : table.assignments)
        values.push_back({assignment.key, toml_assignment_value(assignment)});
    // Computed after the removals, against the text they left.
    return toml_edit(doc, doc.set_values({kServersKey, server_name}, values));
}

// Copies the members in their written order, so the list can be changed while the document stays
// as it is.
TomlMembers toml_inline_members(const TomlValue& t) {
    TomlMembers members;
    for (const auto& member : t.inline_members()) members.emplace_back(member.key, member.value);
    return members;
}

// Replaces the value at the member's present place, or adds the member at the end, so the order of
// the others is kept.
void toml_set_member(TomlMembers& members, std::string_view key, TomlValue value) {
    for (auto& member : members) {
        if (member.first == key) {
            member.second = std::move(value);
            return;
        }
    }
    members.emplace_back(std::string(key), std::move(value));
}

// Builds the server's new inline table: old members without the cleared keys, then the
// assignments. For a remote server, {command = "a", enabled = true} becomes {enabled = true, url =
// U}. A null `t` starts from no members, which gives a new server.
TomlValue toml_inline_apply(const TomlValue* t, const CodexServerTable& table) {
    TomlMembers members;
    if (t) {
        for (auto& member : toml_inline_members(*t)) {
            bool cleared = false;
            for (const auto key : table.cleared_keys) cleared = cleared || member.first == key;
            if (!cleared) members.push_back(std::move(member));
        }
    }
    for (const auto& assignment : table.assignments)
        toml_set_member(members, assignment.key, toml_assignment_value(assignment));
    return TomlValue::inline_table(std::move(members));
}

InstallNote toml_not_table(std::string table) { return InstallNote{InstallNote::NotTable{std::move(table)}}; }

/// TOML's white space within a line (a CR before the line feed counted).
bool toml_blank(std::string_view line) { return line.find_first_not_of(" \t\r\n") == std::string_view::npos; }

/// The line of `text` that begins at `at`, with its line feed.
std::string_view toml_line_at(std::string_view text, std::size_t at) {
    // In "ab\ncd", offset 0 gives "ab\n" and offset 3 gives "cd": a last line without a line feed
    // runs to the end of the text.
    const auto lf = text.find('\n', at);
    return text.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf + 1 - at);
}

/// Whether `at`, the start of a line, is the start of the document or follows
/// a blank line.
bool toml_open_above(std::string_view text, std::size_t body, std::size_t at) {
    // The character before `at` is the line feed that ends the line above, so the search for that
    // line's start begins one character earlier. For "a\n\nb" with `at` 3, the line above starts
    // at 2 and is "\n", which is blank. The test against `body` keeps the search from stepping
    // back past the start of the text.
    if (at <= body) return true;
    const std::size_t line_feed = at - 1;
    const std::size_t before = line_feed > body ? text.rfind('\n', line_feed - 1) : std::string_view::npos;
    const std::size_t start = before == std::string_view::npos || before < body ? body : before + 1;
    return toml_blank(text.substr(start, at - start));
}

/// The editor takes an item with the lines above it; of those, an install
/// wrote only blank ones. So the comment lines above a removed item stay,
/// with whatever stands above them, and where the removal leaves a blank line
/// (or the start of the file) above and below, the blank lines below go too.
TomlEdits toml_keep_what_is_not_ours(std::string_view text, TomlEdits edits) {
    // In order of offset, the next edit marks how far the present one may grow.
    std::ranges::sort(edits, {}, &tessarin::platform::TextEdit::offset);
    // A UTF-8 byte order mark takes three bytes; the document's first line starts after it.
    const std::size_t body = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    for (std::size_t i = 0; i < edits.size(); ++i) {
        auto& edit = edits[i];
        // Only pure deletions are adjusted; an edit that puts in new text passes unchanged.
        if (!edit.content.empty()) continue;
        const std::size_t end = edit.offset + edit.length;
        std::size_t from = edit.offset;
        for (std::size_t at = edit.offset; at < end;) {
            const std::string_view line = toml_line_at(text, at);
            // A line that the deletion covers only in part ends the walk, so `from` cannot move
            // past `end`.
            if (at + line.size() > end) break;
            at += line.size();
            if (tessarin::platform::trim_white_space_start(line).starts_with('#')) {
                // Moves the start past this comment, which also keeps the blank lines above it.
                // For "\n# note\n\n[mcp_servers.x]\n" the text "\n# note\n" stays, and the
                // deletion begins at the blank line below the comment.
                from = at;
            } else if (!toml_blank(line)) {
                // The first line with content belongs to the removed item; comments after it go
                // with the item.
                break;
            }
        }
        std::size_t to = end;
        // Tested at the new start, since a comment that is now kept may be the line above. With
        // text directly above, the blank lines below stay as the separator.
        if (toml_open_above(text, body, from)) {
            // Stopping at the next edit keeps the two from overlapping, as edits applied together
            // must not share bytes.
            const std::size_t limit = i + 1 < edits.size() ? edits[i + 1].offset : text.size();
            while (to < limit) {
                const std::string_view line = toml_line_at(text, to);
                if (!line.ends_with('\n') || to + line.size() > limit || !toml_blank(line)) break;
                to += line.size();
            }
        }
        edit.offset = from;
        edit.length = to - from;
    }
    return edits;
}

}  // namespace

// No text, as for a file that does not exist, gives an empty document, so an install can build the
// file from nothing.
std::expected<TomlDocument, InstallNote> parse_toml_config(std::optional<std::string_view> text) {
    if (!text) return TomlDocument{};
    auto doc = TomlDocument::parse(*text);
    if (!doc) return std::unexpected(toml_edit_invalid(doc.error()));
    return std::move(*doc);
}

// Two levels of none: the outer one means the file, its parse or the server was not to be had,
// while an inner one means that key is missing or not a string. Otherwise the result has one
// element for each key, in the order asked.
std::optional<std::vector<std::optional<std::string>>> mcp_server_strings(const fs::path& path,
                                                                          std::string_view server_name,
                                                                          std::span<const std::string_view> keys) {
    auto text = read_text_file(path);
    if (!text || !*text) return std::nullopt;
    auto doc = parse_toml_config(**text);
    if (!doc) return std::nullopt;
    const TomlEntry* servers = doc->root().find(kServersKey);
    if (!servers) return std::nullopt;
    // At most one of these two is set below. Both stay null when the server's entry exists but is
    // no table, and then every key reads as none while the outer result is still present.
    const TomlTable* table = nullptr;
    const TomlValue* inline_server = nullptr;
    if (const TomlTable* all = servers->table()) {
        const TomlEntry* member = all->find(server_name);
        if (!member) return std::nullopt;
        table = member->table();
        if (!table && is_inline_table(member->value())) inline_server = member->value();
    } else if (is_inline_table(servers->value())) {
        inline_server = servers->value()->inline_get(server_name);
        if (!inline_server) return std::nullopt;
        if (!is_inline_table(inline_server)) inline_server = nullptr;
    } else {
        return std::nullopt;
    }
    std::vector<std::optional<std::string>> values;
    for (const auto key : keys) {
        const TomlValue* value = table           ? table->get_value(key)
                                 : inline_server ? inline_server->inline_get(key)
                                                 : nullptr;
        values.push_back(value && value->as_string() ? std::optional<std::string>(*value->as_string()) : std::nullopt);
    }
    return values;
}

std::optional<std::string> mcp_servers_table(const fs::path& path, std::string_view server_name, std::string_view key) {
    const std::string_view keys[] = {key};
    auto values = mcp_server_strings(path, server_name, keys);
    if (!values) return std::nullopt;
    // One key was asked for, so the list has exactly one element. A missing key and a missing
    // server both come out as none.
    return std::move(values->front());
}

// Returns the whole new text and what happened to the server. Whichever form the file already uses
// is kept, and a matching server returns before any edit, so its text comes back as it was. An
// entry that is not a table is an error and is not overwritten.
std::expected<EditedText, InstallNote> install_server_table_text(std::optional<std::string_view> text,
                                                                 std::string_view server_name,
                                                                 const CodexServerTable& table) {
    auto doc = parse_toml_config(text);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const std::string member_name = fmt::format("{}.{}", kServersKey, server_name);
    const TomlEntry* servers = doc->root().find(kServersKey);
    // Holds for a server that is already there; the branches that add one change it to `Created`.
    InstallStatus status = InstallStatus::Updated;
    std::expected<void, InstallNote> done;

    if (!servers) {
        // Its parent implicit: the file gains only the server table's own header.
        done = toml_apply(*doc, server_name, table);
        status = InstallStatus::Created;
    } else if (const TomlTable* servers_table = servers->table()) {
        const TomlEntry* member = servers_table->find(server_name);
        if (!member) {
            done = toml_apply(*doc, server_name, table);
            status = InstallStatus::Created;
        } else if (const TomlTable* server = member->table()) {
            if (toml_table_matches(*server, table)) return EditedText{InstallStatus::Unchanged, doc->to_string()};
            done = toml_apply(*doc, server_name, table);
        } else if (is_inline_table(member->value())) {
            if (toml_inline_matches(*member->value(), table))
                return EditedText{InstallStatus::Unchanged, doc->to_string()};
            // An inline server is set as one whole new value, unlike a header table, whose keys
            // are edited one by one.
            done =
                toml_edit(*doc, doc->set_value({kServersKey, server_name}, toml_inline_apply(member->value(), table)));
        } else {
            return std::unexpected(toml_not_table(member_name));
        }
    } else if (is_inline_table(servers->value())) {
        const TomlValue* server = servers->value()->inline_get(server_name);
        if (server && !is_inline_table(server)) return std::unexpected(toml_not_table(member_name));
        if (server && toml_inline_matches(*server, table))
            return EditedText{InstallStatus::Unchanged, doc->to_string()};
        if (!server) status = InstallStatus::Created;
        // With `mcp_servers` itself inline, its whole value is written again. The other servers
        // are carried over in order: installing b into {a = {...}} puts b after a.
        TomlMembers members = toml_inline_members(*servers->value());
        toml_set_member(members, server_name, toml_inline_apply(server, table));
        done = toml_edit(*doc, doc->set_value({kServersKey}, TomlValue::inline_table(std::move(members))));
    } else {
        return std::unexpected(toml_not_table(std::string(kServersKey)));
    }
    if (!done) return std::unexpected(std::move(done.error()));
    return EditedText{status, doc->to_string()};
}

// The error is for a text that does not parse or an edit that fails; an empty optional means the
// server is not there to remove. A removal yields the text without the server and the text that
// also lacks an emptied `mcp_servers`.
std::expected<std::optional<RemovalTexts>, InstallNote> remove_server_table_text(std::string_view text,
                                                                                 std::string_view server_name) {
    auto doc = parse_toml_config(text);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const TomlEntry* servers = doc->root().find(kServersKey);
    if (!servers) return std::optional<RemovalTexts>{};
    RemovalTexts removal;
    bool emptied = false;
    std::expected<void, InstallNote> done;
    if (const TomlTable* servers_table = servers->table()) {
        auto edits = doc->remove({kServersKey, server_name});
        if (!edits) return std::optional<RemovalTexts>{};
        // Counted before the edits are applied, while the table still holds the server: a size of
        // 1 means it is the last one.
        emptied = servers_table->size() == 1;
        // The edits' offsets belong to the document's present text, so that same text is passed
        // along to be searched for comments and blank lines.
        done = toml_edit(*doc, toml_keep_what_is_not_ours(doc->to_string(), std::move(*edits)));
    } else if (is_inline_table(servers->value()) && servers->value()->inline_get(server_name)) {
        TomlMembers members = toml_inline_members(*servers->value());
        std::erase_if(members, [&](const auto& member) { return member.first == server_name; });
        emptied = members.empty();
        done = toml_edit(*doc, doc->set_value({kServersKey}, TomlValue::inline_table(std::move(members))));
    } else {
        return std::optional<RemovalTexts>{};
    }
    if (!done) return std::unexpected(std::move(done.error()));
    // Taken before the parent is dropped, so this candidate still shows an `mcp_servers` that was
    // left empty.
    removal.candidates.push_back(doc->to_string());
    // An implicit parent left without members is gone with its last one.
    if (emptied) {
        if (auto edits = doc->remove({kServersKey}))
            done = toml_edit(*doc, toml_keep_what_is_not_ours(doc->to_string(), std::move(*edits)));
    }
    if (!done) return std::unexpected(std::move(done.error()));
    removal.remaining = doc->to_string();
    // When other servers remain, nothing was dropped in between and both candidates are the same
    // text.
    removal.candidates.push_back(removal.remaining);
    // Judged by the root table, not by the text's length, as kept comments can still stand in
    // `remaining`.
    removal.delete_file = doc->root().empty();
    return removal;
}

namespace {

// The capture copies the view and not its characters, so the name must outlive the returned edit.
RemovalEdit toml_removal(std::string_view server_name) {
    return [=](const std::string& present) { return remove_server_table_text(present, server_name); };
}

}  // namespace

StepResult install_server_table_toml(const WriteContext& context, const fs::path& path, std::string_view server_name,
                                     const CodexServerTable& table) {
    return run_install_edit(context, path, [&](const std::optional<std::string>& present) {
        // The view points into `present`, which lives through this call; none stays none and is
        // edited as an empty document.
        return install_server_table_text(present ? std::optional<std::string_view>(*present) : std::nullopt,
                                         server_name, table);
    });
}

StepResult remove_server_table_toml(const WriteContext& context, const fs::path& path, std::string_view server_name) {
    return run_removal_edit(context, path, toml_removal(server_name));
}

}  // namespace corvu
