#pragma once

// A JSON value kept as its compact written form rather than as a tree: for
// values the client only passes on and looks into by a member or two (the
// details of a service error), which may be megabytes of small members.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace tessarin::protocol {

using JsonValue = nlohmann::ordered_json;

class JsonText {
public:
    /// JSON null.
    JsonText();
    /// The value as `write_json` writes it. Implicit: a tree may stand
    /// wherever such a value is set.
    JsonText(const JsonValue& value);  // NOLINT(google-explicit-constructor)

    /// Takes a text already in that form: compact, no member name twice in
    /// an object, as the readers and the JSON copies write it.
    static JsonText from_written(std::string text);

    const std::string& text() const noexcept { return text_; }
    /// The tree of the value.
    JsonValue value() const;
    bool is_object() const noexcept { return !text_.empty() && text_.front() == '{'; }

    /// The value of the member `name` of an object; none for another kind.
    std::optional<JsonValue> member(std::string_view name) const;
    /// Sets the member `name` of an object: in its place when it is there,
    /// else last. A value of another kind is left alone.
    void set_member(std::string_view name, const JsonValue& value);

    /// Equal written texts: 1 and 1.0 differ, as they read back differently.
    bool operator==(const JsonText&) const = default;
    /// Equal as trees (nlohmann's equality, where 1 and 1.0 are equal).
    friend bool operator==(const JsonText& text, const JsonValue& value);

private:
    explicit JsonText(std::string text) : text_(std::move(text)) {}

    std::string text_;
};

}  // namespace tessarin::protocol
