#pragma once

// What one ask has come to so far, filled event by event as the stream arrives.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/ask_event.hpp"
#include "protocol/error.hpp"
#include "protocol/response.hpp"

namespace tessarin::ask {

/// What became of one engine query of the ask.
struct AskQueryResult {
    /// No answer yet.
    struct Pending {
        bool operator==(const Pending&) const = default;
    };
    struct Answered {
        protocol::QueryResponse response{};
        bool operator==(const Answered&) const = default;
    };
    struct Failed {
        protocol::ApiError error{};
        bool operator==(const Failed&) const = default;
    };

    using Variant = std::variant<Pending, Answered, Failed>;
    Variant value = Pending{};

    bool operator==(const AskQueryResult&) const = default;
};

/// One engine query that the model made, under the service's number for it.
struct AskQuery {
    std::uint32_t id = 0;
    std::string query{};
    AskQueryResult result{};

    bool operator==(const AskQuery&) const = default;
};

/// The accumulated state of one ask.
struct AskOutcome {
    /// The cost of the ask, as the last "done" (or an "error" that carried one) gave it.
    std::optional<protocol::AskUsage> usage{};
    /// The answer: every text delta in arrival order, nothing between them.
    std::string text{};
    /// In the order their queries were announced; an id may appear twice.
    std::vector<AskQuery> queries{};
    /// The error of the last "error" event.
    std::optional<protocol::ApiError> error{};
    /// The query the service names as the main one.
    std::optional<std::uint32_t> primary{};
    /// Set by "done" or "error" and never cleared; later events still apply.
    bool finished = false;
    /// The last phase reported; none before the first.
    std::optional<protocol::AskPhase> phase{};

    bool operator==(const AskOutcome&) const = default;
};

/// Folds one event into the outcome. An answer or failure for an id that no
/// query announced changes nothing; of a repeated id the first entry is filled.
void apply_ask_event(AskOutcome& outcome, protocol::AskEvent event);

/// Masks a `secret` that is not empty wherever the outcome repeats it, in
/// place: in every query, response, engine error, the error and the usage's
/// notice. The answer text is not searched again: it was masked as it
/// streamed (`AskProgress::text_mask`). The texts stay as they came
/// otherwise, for the JSON output; text output cleans them after this.
void mask_secret_in(AskOutcome& outcome, std::string_view secret);

/// The note of an ask that stopped at a limit; none when no limit stopped it.
std::optional<std::string> ask_limited_note(const protocol::AskUsage& usage);

/// The answer the ask stands for: the primary query's when it was answered,
/// else the last answered query's; none when no query was answered.
const protocol::QueryResponse* result_response(const AskOutcome& outcome);

}  // namespace tessarin::ask
