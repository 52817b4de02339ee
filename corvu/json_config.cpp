#include "corvu/json_config.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "corvu/file_edit.hpp"

namespace corvu {
namespace fs = std::filesystem;
using tessarin::protocol::JsonValue;

namespace {

/// The object that the first `depth` names of `key_path` lead to from the
/// root; null when one is missing or not an object.
const JsoncValue* json_path_object(const JsoncDocument& doc, std::span<const std::string> key_path, std::size_t depth) {
    const JsoncValue* at = doc.root();
    if (!at || !at->is_object()) return nullptr;
    for (std::size_t i = 0; i < depth; ++i) {
        const JsoncMember* member = at->find(key_path[i]);
        if (!member || !member->value.is_object()) return nullptr;
        at = &member->value;
    }
    return at;
}

}  // namespace

std::expected<JsoncDocument, InstallNote> parse_json_config(std::string text) {
    auto doc = JsoncDocument::parse(std::move(text));
    if (!doc) return std::unexpected(InstallNote{InstallNote::JsonInvalid{doc.error().to_string()}});
    return std::move(*doc);
}

std::optional<JsonValue> read_json_config(const fs::path& path, std::span<const std::string> key_path,
                                          std::string_view server_name) {
    auto text = read_text_file(path);
    if (!text || !*text) return std::nullopt;
    auto doc = parse_json_config(std::move(**text));
    if (!doc) return std::nullopt;
    const JsoncValue* object = json_path_object(*doc, key_path, key_path.size());
    const JsoncMember* member = object ? object->find(server_name) : nullptr;
    if (!member) return std::nullopt;
    return doc->to_json(member->value);
}

namespace {

/// Makes the edits on the document; a result that would not read is the
/// refusal that names the file.
std::expected<void, InstallNote> json_apply(JsoncDocument& doc, const JsoncEdits& edits, const fs::path& path) {
    if (auto applied = doc.apply(edits); !applied)
        return std::unexpected(InstallNote{InstallNote::JsonEditInvalid{path, applied.error().to_string()}});
    return {};
}

}  // namespace

std::expected<EditedText, InstallNote> install_server_entry_text(std::string text, const fs::path& path,
                                                                 std::span<const std::string> key_path,
                                                                 std::string_view server_name, const JsonValue& entry) {
    auto doc = parse_json_config(std::move(text));
    if (!doc) return std::unexpected(std::move(doc.error()));
    const auto edited = [&](InstallStatus status, const JsoncEdits& edits) -> std::expected<EditedText, InstallNote> {
        if (auto applied = json_apply(*doc, edits, path); !applied) return std::unexpected(std::move(applied.error()));
        return EditedText{status, doc->text()};
    };
    // The entry under the names of `key_path` from `from` on.
    const auto nested_from = [&](std::size_t from) {
        JsonValue nested = JsonValue::object();
        nested[std::string(server_name)] = entry;
        for (std::size_t j = key_path.size(); j > from; --j) {
            JsonValue outer = JsonValue::object();
            outer[key_path[j - 1]] = std::move(nested);
            nested = std::move(outer);
        }
        return nested;
    };
    // A file without a value gets the whole path as its root, laid out as an
    // empty root that the path's first object is added to.
    if (!doc->root()) return edited(InstallStatus::Created, doc->set_root(nested_from(0)));
    if (!doc->root()->is_object()) return std::unexpected(InstallNote{InstallNote::JsonNotObject{}});

    const JsoncValue* object = doc->root();
    for (std::size_t i = 0; i < key_path.size(); ++i) {
        const JsoncMember* member = object->find(key_path[i]);
        if (!member) {
            // The rest of the path is missing: it goes in as one new member.
            return edited(InstallStatus::Created, doc->append(*object, key_path[i], nested_from(i + 1)));
        }
        if (!member->value.is_object())
            return std::unexpected(InstallNote{InstallNote::KeyNotObject{path, key_path[i]}});
        object = &member->value;
    }
    if (const JsoncMember* present = object->find(server_name)) {
        const auto value = doc->to_json(present->value);
        if (value && json_values_equal(*value, entry)) return EditedText{InstallStatus::Unchanged, doc->text()};
        return edited(InstallStatus::Updated, doc->replace(present->value, entry));
    }
    return edited(InstallStatus::Created, doc->append(*object, server_name, entry));
}

std::expected<std::optional<RemovalTexts>, InstallNote> remove_server_entry_text(std::string text, const fs::path& path,
                                                                                 std::span<const std::string> key_path,
                                                                                 std::string_view server_name) {
    auto doc = parse_json_config(std::move(text));
    if (!doc) return std::unexpected(std::move(doc.error()));
    if (!doc->root()) return std::optional<RemovalTexts>{};
    if (!doc->root()->is_object()) return std::unexpected(InstallNote{InstallNote::JsonNotObject{}});
    // Whether the member was there; made when it was.
    const auto removed = [&](const JsoncValue& object, std::string_view name) -> std::expected<bool, InstallNote> {
        const auto edits = doc->remove(object, name);
        if (!edits) return false;
        if (auto applied = json_apply(*doc, *edits, path); !applied) return std::unexpected(std::move(applied.error()));
        return true;
    };
    // Readers take the last of a name given twice: once it is gone they would
    // find an earlier one, so every one goes.
    bool any = false;
    while (const JsoncValue* object = json_path_object(*doc, key_path, key_path.size())) {
        auto gone = removed(*object, server_name);
        if (!gone) return std::unexpected(std::move(gone.error()));
        if (!*gone) break;
        any = true;
    }
    if (!any) return std::optional<RemovalTexts>{};

    RemovalTexts removal;
    removal.candidates.push_back(doc->text());
    // The objects of the path that are left empty go, as one member: the
    // outermost of them, whose parent holds nothing else once it is gone.
    std::size_t emptied = key_path.size() + 1;
    if (const JsoncValue* last = json_path_object(*doc, key_path, key_path.size()); last && last->members.empty()) {
        for (std::size_t depth = key_path.size(); depth > 0; --depth) {
            const JsoncValue& parent = *json_path_object(*doc, key_path, depth - 1);
            // Setup adds an object of the path only where its name is missing: an
            // emptied one beside another of its name was there before, and
            // removing it would show readers the other.
            if (std::ranges::count(parent.members, key_path[depth - 1], &JsoncMember::name) > 1) break;
            emptied = depth;
            if (parent.members.size() != 1) break;
        }
    }
    if (emptied <= key_path.size()) {
        auto gone = removed(*json_path_object(*doc, key_path, emptied - 1), key_path[emptied - 1]);
        if (!gone) return std::unexpected(std::move(gone.error()));
    }
    removal.candidates.push_back(doc->text());
    removal.remaining = doc->text();
    removal.delete_file = doc->root()->members.empty();
    return removal;
}

namespace {

RemovalEdit json_removal(const fs::path& path, std::span<const std::string> key_path, std::string_view server_name) {
    return [=](const std::string& present) { return remove_server_entry_text(present, path, key_path, server_name); };
}

}  // namespace

StepResult install_server_entry_json(const WriteContext& context, const fs::path& path,
                                     std::span<const std::string> key_path, std::string_view server_name,
                                     const JsonValue& entry) {
    return run_install_edit(context, path, [&](const std::optional<std::string>& present) {
        return install_server_entry_text(present.value_or(std::string{}), path, key_path, server_name, entry);
    });
}

StepResult remove_server_entry_json(const WriteContext& context, const fs::path& path,
                                    std::span<const std::string> key_path, std::string_view server_name,
                                    RemovalCause cause) {
    return run_removal_edit(context, path, json_removal(path, key_path, server_name), cause);
}

}  // namespace corvu
