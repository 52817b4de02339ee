#pragma once

// The records of the ask event stream: each event's data is one JSON object
// tagged by its member "type".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "protocol/codec.hpp"
#include "protocol/enum.hpp"
#include "protocol/error.hpp"
#include "protocol/error_codec.hpp"
#include "protocol/response.hpp"
#include "protocol/response_codec.hpp"
#include "protocol/usage.hpp"
#include "protocol/usage_codec.hpp"

namespace tessarin::protocol {

/// The stage an ask has reached.
enum class AskPhase : std::uint8_t { reading, solving, writing, unknown };

template <>
struct Enum<AskPhase> : EnumTraits<AskPhase, Enum<AskPhase>> {
    static constexpr AskPhase catch_all = AskPhase::unknown;
    static constexpr std::array<EnumEntry<AskPhase>, 4> names{{
        {AskPhase::reading, "reading", "The model is reading the problem."},
        {AskPhase::solving, "solving", "The model is asking the engine."},
        {AskPhase::writing, "writing", "The model is writing the answer."},
        {AskPhase::unknown, "unknown", "A phase this client does not know yet."},
    }};
};

/// What a whole ask cost; credits are amounts, hence doubles.
struct AskUsage {
    double credits = 0;
    double model_credits = 0;
    double engine_credits = 0;
    std::optional<double> balance{};
    std::optional<LimitSource> limited_by{};
    std::optional<double> limit{};
    std::optional<UsageNotice> notice{};

    static constexpr std::string_view json_name = "AskUsage";
    static constexpr auto json_fields() {
        return std::tuple{
            codec::field("credits", &AskUsage::credits),
            codec::field("model_credits", &AskUsage::model_credits),
            codec::field("engine_credits", &AskUsage::engine_credits),
            codec::field("balance", &AskUsage::balance, codec::optional),
            codec::field("limited_by", &AskUsage::limited_by, codec::optional),
            codec::field("limit", &AskUsage::limit, codec::optional),
            codec::field("notice", &AskUsage::notice, codec::optional),
        };
    }

    bool operator==(const AskUsage&) const = default;
};

/// One event of the ask stream. An event kind this client does not know is
/// `Unknown`, which a reader of the stream passes over.
struct AskEvent {
    struct Status {
        AskPhase phase = AskPhase::unknown;
        static constexpr std::string_view json_name = "AskEvent::Status";
        static constexpr bool json_struct_variant = true;
        static constexpr auto json_fields() { return std::tuple{codec::field("phase", &Status::phase)}; }
        bool operator==(const Status&) const = default;
    };
    /// A query the model sends to the engine; later events name it by `id`.
    struct Query {
        std::uint32_t id = 0;
        std::string query{};
        static constexpr std::string_view json_name = "AskEvent::Query";
        static constexpr bool json_struct_variant = true;
        static constexpr auto json_fields() {
            return std::tuple{codec::field("id", &Query::id), codec::field("query", &Query::query)};
        }
        bool operator==(const Query&) const = default;
    };
    struct Answer {
        std::uint32_t id = 0;
        QueryResponse response{};
        static constexpr std::string_view json_name = "AskEvent::Answer";
        static constexpr bool json_struct_variant = true;
        static constexpr auto json_fields() {
            return std::tuple{codec::field("id", &Answer::id), codec::field("response", &Answer::response)};
        }
        bool operator==(const Answer&) const = default;
    };
    struct QueryFailed {
        std::uint32_t id = 0;
        ApiError error{};
        static constexpr std::string_view json_name = "AskEvent::QueryFailed";
        static constexpr bool json_struct_variant = true;
        static constexpr auto json_fields() {
            return std::tuple{codec::field("id", &QueryFailed::id), codec::field("error", &QueryFailed::error)};
        }
        bool operator==(const QueryFailed&) const = default;
    };
    /// The next piece of the answer text.
    struct Text {
        std::string delta{};
        static constexpr std::string_view json_name = "AskEvent::Text";
        static constexpr bool json_struct_variant = true;
        static constexpr auto json_fields() { return std::tuple{codec::field("delta", &Text::delta)}; }
        bool operator==(const Text&) const = default;
    };
    struct Done {
        /// The query the service marks as the primary one, if any.
        std::optional<std::uint32_t> primary{};
        AskUsage usage{};
        static constexpr std::string_view json_name = "AskEvent::Done";
        static constexpr bool json_struct_variant = true;
        static constexpr auto json_fields() {
            // The array shape needs both elements; the object may leave out `primary`.
            return std::tuple{codec::field("primary", &Done::primary, codec::defaulted_in_object),
                              codec::field("usage", &Done::usage)};
        }
        bool operator==(const Done&) const = default;
    };
    struct Error {
        ApiError error{};
        std::optional<AskUsage> usage{};
        static constexpr std::string_view json_name = "AskEvent::Error";
        static constexpr bool json_struct_variant = true;
        static constexpr auto json_fields() {
            return std::tuple{codec::field("error", &Error::error),
                              codec::field("usage", &Error::usage, codec::optional)};
        }
        bool operator==(const Error&) const = default;
    };
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };

    using Variant = std::variant<Status, Query, Answer, QueryFailed, Text, Done, Error, Unknown>;
    Variant value = Unknown{};

    static constexpr std::array<std::string_view, 7> type_names{"status", "query", "answer", "query_failed",
                                                                "text",   "done",  "error"};

    /// The data of one event: one JSON value, read up to its end; the caller
    /// checks what follows. Errors of the scan carry their position, errors
    /// of the variant's members none.
    static JsonResult<AskEvent> read_from_text(JsonReader& r);

    bool operator==(const AskEvent&) const = default;
};

namespace codec {
template <>
struct TaggedRecord<AskEvent::Variant> {
    static constexpr std::string_view record = "AskEvent";
    static constexpr std::string_view tag = "type";
    static constexpr auto names = AskEvent::type_names;
};
}  // namespace codec

}  // namespace tessarin::protocol
