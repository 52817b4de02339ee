/*
 * Folds the events of one ask into an `AskOutcome`, one call per event, and reads the result back
 * out: the response that stands for the ask, the note for a limit that was hit, and the masking of
 * a secret. `std::visit` picks the handler by the event's type, and an answer or failure finds its
 * query by the id that an earlier query event announced. Masking edits the outcome as it is at
 * that moment, so texts folded in afterwards are not covered by it.
 */
#include "src/ask/outcome.hpp"

#include <algorithm>
#include <utility>

#include "assist/render/amounts.hpp"
#include "l10n/render.hpp"
#include "platform/secret_mask.hpp"
#include "protocol/safe_copy.hpp"

namespace tessarin::ask {

namespace {

using protocol::AskEvent;

/// Applies each kind of event; the event's parts are moved into the outcome.
struct Fold {
    AskOutcome& outcome;

    /// The oldest entry announced under `id`, or none.
    AskQuery* find(std::uint32_t id) const {
        const auto it = std::find_if(outcome.queries.begin(), outcome.queries.end(),
                                     [id](const AskQuery& q) { return q.id == id; });
        // The pointer leads into the vector, so it holds only until the next query is appended.
        return it == outcome.queries.end() ? nullptr : &*it;
    }

    void operator()(AskEvent::Status& e) const { outcome.phase = e.phase; }
    void operator()(AskEvent::Query& e) const {
        outcome.queries.push_back(AskQuery{e.id, std::move(e.query), AskQueryResult{}});
    }
    void operator()(AskEvent::Answer& e) const {
        // A second answer or failure for the same id replaces the result set by the first.
        if (auto* q = find(e.id)) q->result.value = AskQueryResult::Answered{std::move(e.response)};
    }
    void operator()(AskEvent::QueryFailed& e) const {
        if (auto* q = find(e.id)) q->result.value = AskQueryResult::Failed{std::move(e.error)};
    }
    void operator()(AskEvent::Text& e) const { outcome.text += e.delta; }
    void operator()(AskEvent::Done& e) const {
        outcome.primary = e.primary;
        outcome.usage = std::move(e.usage);
        outcome.finished = true;
    }
    void operator()(AskEvent::Error& e) const {
        outcome.error = std::move(e.error);
        // An error without usage leaves the figures of an earlier event in place.
        if (e.usage) outcome.usage = std::move(e.usage);
        outcome.finished = true;
    }
    void operator()(AskEvent::Unknown&) const {}
};

}  // namespace

void apply_ask_event(AskOutcome& outcome, protocol::AskEvent event) { std::visit(Fold{outcome}, event.value); }

// The response still belongs to `outcome`: a query event applied later can move the vector's
// storage and leave the pointer dangling.
const protocol::QueryResponse* result_response(const AskOutcome& outcome) {
    if (outcome.primary) {
        for (const AskQuery& query : outcome.queries) {
            if (query.id != *outcome.primary) continue;
            if (const auto* answered = std::get_if<AskQueryResult::Answered>(&query.result.value))
                return &answered->response;
            // Only the first entry under the primary id counts, since that is the one `Fold::find`
            // fills when an id repeats.
            break;
        }
    }
    // Reached too when the primary query is pending or failed: with 1 and 2 answered and primary 3
    // failed, the response of 2 is returned.
    for (auto it = outcome.queries.rbegin(); it != outcome.queries.rend(); ++it)
        if (const auto* answered = std::get_if<AskQueryResult::Answered>(&it->result.value)) return &answered->response;
    return nullptr;
}

void mask_secret_in(AskOutcome& outcome, std::string_view secret) {
    if (secret.empty()) return;
    const platform::SecretMask mask(secret);
    for (AskQuery& query : outcome.queries) {
        mask.in_place(query.query);
        if (auto* answered = std::get_if<AskQueryResult::Answered>(&query.result.value))
            protocol::mask_secret_texts(answered->response, mask);
        else if (auto* failed = std::get_if<AskQueryResult::Failed>(&query.result.value))
            protocol::mask_secret_texts(failed->error, mask);
    }
    if (outcome.error) protocol::mask_secret_texts(*outcome.error, mask);
    if (outcome.usage && outcome.usage->notice) protocol::mask_secret_texts(*outcome.usage->notice, secret);
}

std::optional<std::string> ask_limited_note(const protocol::AskUsage& usage) {
    if (!usage.limited_by) return std::nullopt;
    return render_text_to_string(
        Text::message("output-ask-limited")
            .arg("source", std::string(protocol::Enum<protocol::LimitSource>::name(*usage.limited_by)))
            .arg("credits", assist::format_credits(usage.limit.value_or(usage.credits))));
}

}  // namespace tessarin::ask
