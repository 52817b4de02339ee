#pragma once

// JSON forms of the usage block of an answer and of its notices, and the
// small unsigned readers that other records share.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/codec.hpp"
#include "protocol/usage.hpp"

namespace tessarin::protocol {

namespace codec {

template <>
struct TaggedRecord<UsageNotice::Variant> {
    static constexpr std::string_view record = "UsageNotice";
    static constexpr std::string_view tag = "kind";
    static constexpr std::array<std::string_view, 3> names{
        UsageNotice::CreditsLow::kind, UsageNotice::DailyLimitLow::kind, UsageNotice::RenewalFailed::kind};
};

/// A notice is written as its tagged variant: "kind" first, then the members.
template <>
struct JsonWrite<UsageNotice> {
    static void to_text(std::string& out, const UsageNotice& v) {
        JsonWrite<UsageNotice::Variant>::to_text(out, v.value);
    }
    static void to_pretty_text(std::string& out, const UsageNotice& v, std::size_t level, std::string_view indent) {
        JsonWrite<UsageNotice::Variant>::to_pretty_text(out, v.value, level, indent);
    }
    static JsonValue to_value(const UsageNotice& v) { return JsonWrite<UsageNotice::Variant>::to_value(v.value); }
};

}  // namespace codec

}  // namespace tessarin::protocol
