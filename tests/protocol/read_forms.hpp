#pragma once

// Reads one JSON text in the three forms of the codec, so that a test can
// state per form what a record reader gives.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <string_view>

#include "protocol/codec.hpp"

namespace read_forms {

using namespace tessarin::protocol;

enum class Form { value, text, content };

inline std::string_view form_name(Form f) {
    switch (f) {
        case Form::value:
            return "value";
        case Form::text:
            return "text";
        case Form::content:
            return "content";
    }
    return "?";
}

/// The record read from `json` in form `f`. The text form reads a whole
/// document from bytes; the value and content forms parse or buffer it first
/// (a syntax error there is returned as it is).
template <class T>
JsonResult<T> read(Form f, std::string_view json) {
    switch (f) {
        case Form::value: {
            auto v = parse_json_text(json);
            if (!v) return std::unexpected(std::move(v.error()));
            return codec::read_from_value<T>(std::move(*v));
        }
        case Form::text:
            return codec::read_from_text<T>(json);
        case Form::content: {
            auto r = JsonReader::from_bytes(json);
            auto c = codec::content_from_text(r);
            if (!c) return std::unexpected(std::move(c.error()));
            return codec::read_from_content<T>(std::move(*c));
        }
    }
    return std::unexpected(JsonError::data("no such form"));
}

/// The message of a failed read, or "ok".
template <class T>
std::string outcome(const JsonResult<T>& r) {
    return r ? std::string("ok") : r.error().message;
}

inline constexpr Form all_forms[] = {Form::value, Form::text, Form::content};

/// A JSON text and the message that reading it gives in each form ("ok" when it reads).
struct Bad {
    std::string json;
    std::string value, text, content;
};

/// The same message in every form.
inline Bad all(std::string json, std::string message) { return {json, message, message, message}; }

/// Each case read as a `T` in each form gives its message.
template <class T>
void expect_outcomes(const std::vector<Bad>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(read<T>(Form::value, c.json)), c.value) << "value " << c.json;
        EXPECT_EQ(outcome(read<T>(Form::text, c.json)), c.text) << "text " << c.json;
        EXPECT_EQ(outcome(read<T>(Form::content, c.json)), c.content) << "content " << c.json;
    }
}

}  // namespace read_forms
