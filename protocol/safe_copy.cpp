#include "protocol/safe_copy.hpp"

#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "platform/secret_mask.hpp"
#include "platform/terminal_safe.hpp"
#include "protocol/json_copy.hpp"
#include "protocol/response_codec.hpp"

namespace tessarin::protocol {
namespace {

using platform::SecretMask;
using platform::terminal_safe;
using platform::terminal_safe_in_place;

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
template <class T>
struct is_text_map : std::false_type {};
template <class T>
struct is_text_map<std::map<std::string, T>> : std::true_type {};

/// What a text of the answer becomes: terminal-safe, then the secret masked.
struct Cleaner {
    const SecretMask& mask;
    bool clean = true;

    // Masked before it is cleaned: the cleaning leaves the visible rest of an
    // escape sequence ("[0m"), which would hide that it split the secret.
    std::string operator()(std::string_view text) const {
        if (!clean) return mask(text);
        if (mask.empty()) return terminal_safe(text);
        std::string masked = mask(text);
        terminal_safe_in_place(masked);
        return masked;
    }

    // The same in place: a text that needs nothing is not copied, so a
    // large answer is not held twice more while it is cleaned.
    void in_place(std::string& text) const {
        mask.in_place(text);
        if (clean) terminal_safe_in_place(text);
    }
};

// Walks a record by its field table, so a text field added to any record is
// cleaned without a change here; a field of a kind not handled below stops
// the build rather than slipping through uncleaned.
template <class T>
void clean_texts(T& value, const Cleaner& clean) {
    if constexpr (std::is_same_v<T, std::string>) {
        clean.in_place(value);
    } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
        // numbers, flags and enumerations carry no text
    } else if constexpr (is_optional<T>::value) {
        if (value) clean_texts(*value, clean);
    } else if constexpr (is_vector<T>::value) {
        for (auto& item : value) clean_texts(item, clean);
    } else if constexpr (is_text_map<T>::value) {
        // Names that become equal keep the first in byte order, as the JSON
        // form does. Rebuilt only when a name changes: a map of a million
        // names is not held twice.
        bool renamed = false;
        for (auto& [name, item] : value) {
            clean_texts(item, clean);
            renamed = renamed || clean(name) != name;
        }
        if (!renamed) return;
        T cleaned;
        for (auto& [name, item] : value) cleaned.emplace(clean(name), std::move(item));
        value = std::move(cleaned);
    } else if constexpr (std::is_same_v<T, UsageNotice>) {
        std::visit([&clean](auto& variant) { clean_texts(variant, clean); }, value.value);
    } else if constexpr (codec::Record<T>) {
        using codec::detail::field_count;
        using codec::detail::fields_of;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (clean_texts(value.*(std::get<I>(fields_of<T>).member), clean), ...);
        }
        (std::make_index_sequence<field_count<T>>{});
    } else {
        static_assert(std::is_empty_v<T>, "a record member whose texts are not cleaned");
    }
}

// Cleans the member names of one object; rebuilds it only when a name changes.
void clean_member_names(JsonValue::object_t& members, const Cleaner& clean) {
    bool changed = false;
    for (const auto& member : members) {
        if (clean(member.first) != member.first) {
            changed = true;
            break;
        }
    }
    if (!changed) return;
    JsonValue::object_t cleaned;
    cleaned.reserve(members.size());
    std::unordered_set<std::string> seen;
    for (auto& member : members) {
        std::string name = clean(member.first);
        if (!seen.insert(name).second) continue;
        cleaned.Container::emplace_back(std::move(name), std::move(member.second));
    }
    members = std::move(cleaned);
}

void clean_value(JsonValue& value, const Cleaner& clean) {
    // An explicit stack: a parsed value may nest deeper than is wise to recurse.
    std::vector<JsonValue*> pending{&value};
    while (!pending.empty()) {
        JsonValue* v = pending.back();
        pending.pop_back();
        if (v->is_string()) {
            clean.in_place(v->get_ref<std::string&>());
        } else if (v->is_array()) {
            for (auto& item : v->get_ref<JsonValue::array_t&>()) pending.push_back(&item);
        } else if (v->is_object()) {
            auto& members = v->get_ref<JsonValue::object_t&>();
            clean_member_names(members, clean);
            for (auto& member : members) pending.push_back(&member.second);
        }
    }
}

void mask_value(JsonValue& value, const SecretMask& mask) {
    if (!mask.empty()) clean_value(value, Cleaner{mask, false});
}

void mask_value(JsonText& value, const SecretMask& mask) {
    if (mask.empty()) return;
    const JsonStringMap map = [&mask](std::string_view text) { return mask(text); };
    std::string merged;
    const std::string_view named = json_names_mapped(value.text(), map, merged);
    value = JsonText::from_written(compact_json_copy(named, map));
}

}  // namespace

void terminal_safe_value(JsonValue& value, std::string_view secret) {
    const SecretMask mask(secret);
    clean_value(value, Cleaner{mask});
}

void terminal_safe_value(JsonText& value, std::string_view secret) {
    const SecretMask mask(secret);
    const Cleaner clean{mask};
    const JsonStringMap map = [&clean](std::string_view text) { return clean(text); };
    // Names are cleaned (and merged) first, as the tree's cleaning does.
    std::string merged;
    const std::string_view named = json_names_mapped(value.text(), map, merged);
    value = JsonText::from_written(compact_json_copy(named, map));
}

void mask_secret_value(JsonValue& value, std::string_view secret) { mask_value(value, SecretMask(secret)); }

void mask_secret_value(JsonText& value, std::string_view secret) { mask_value(value, SecretMask(secret)); }

void mask_secret_texts(QueryResponse& response, std::string_view secret) {
    mask_secret_texts(response, SecretMask(secret));
}

void mask_secret_texts(QueryResponse& response, const SecretMask& mask) {
    if (!mask.empty()) clean_texts(response, Cleaner{mask, false});
}

void mask_secret_texts(UsageNotice& notice, std::string_view secret) {
    const SecretMask mask(secret);
    if (!mask.empty()) clean_texts(notice, Cleaner{mask, false});
}

void mask_secret_texts(ApiError& error, std::string_view secret) { mask_secret_texts(error, SecretMask(secret)); }

void mask_secret_texts(ApiError& error, const SecretMask& mask) {
    if (mask.empty()) return;
    mask.in_place(error.message);
    if (error.hint) mask.in_place(*error.hint);
    if (error.details) mask_value(*error.details, mask);
}

void make_terminal_safe(QueryResponse& response, std::string_view secret) {
    const SecretMask mask(secret);
    clean_texts(response, Cleaner{mask});
}

void make_terminal_safe(Step& step, const SecretMask& mask) { clean_texts(step, Cleaner{mask}); }
void make_terminal_safe(Rendered& rendered, const SecretMask& mask) { clean_texts(rendered, Cleaner{mask}); }
void make_terminal_safe(Alternative& alternative, const SecretMask& mask) { clean_texts(alternative, Cleaner{mask}); }
void make_terminal_safe(MethodRef& method, const SecretMask& mask) { clean_texts(method, Cleaner{mask}); }
void make_terminal_safe(EngineMessage& message, const SecretMask& mask) { clean_texts(message, Cleaner{mask}); }

void make_terminal_safe(Step& step, std::string_view secret) { make_terminal_safe(step, SecretMask(secret)); }
void make_terminal_safe(Rendered& rendered, std::string_view secret) {
    make_terminal_safe(rendered, SecretMask(secret));
}
void make_terminal_safe(Alternative& alternative, std::string_view secret) {
    make_terminal_safe(alternative, SecretMask(secret));
}
void make_terminal_safe(MethodRef& method, std::string_view secret) { make_terminal_safe(method, SecretMask(secret)); }
void make_terminal_safe(EngineMessage& message, std::string_view secret) {
    make_terminal_safe(message, SecretMask(secret));
}

std::string terminal_safe_text(std::string_view text, std::string_view secret) {
    return terminal_safe_text(text, SecretMask(secret));
}

std::string terminal_safe_text(std::string_view text, const SecretMask& mask) { return Cleaner{mask}(text); }

std::string mask_secret_text(std::string_view text, std::string_view secret) { return SecretMask(secret)(text); }

QueryResponse terminal_safe_response(const QueryResponse& response, std::string_view secret) {
    QueryResponse copy = response;
    make_terminal_safe(copy, secret);
    return copy;
}

}  // namespace tessarin::protocol
