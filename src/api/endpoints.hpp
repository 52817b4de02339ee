#pragma once
// The typed endpoints of the service: a query, a step check, the account,
// the usage totals.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "protocol/account.hpp"
#include "protocol/account_codec.hpp"
#include "protocol/codec.hpp"
#include "protocol/json_value.hpp"
#include "protocol/query.hpp"
#include "protocol/response.hpp"
#include "protocol/answer_index.hpp"
#include "protocol/step_check.hpp"
#include "src/api/client.hpp"
#include "src/api/request.hpp"
#include "src/base/awaitable_fwd.hpp"
#include "src/base/error.hpp"

namespace tessarin::api {

/// The longest query text the service takes, in UTF-8 bytes.
inline constexpr std::size_t MAX_QUERY_BYTES = 61440;

/// One element of the answer of GET /v1/usage.
struct UsageTotal {
    /// The day ("2026-12-15") or month ("2026-12") it counts.
    std::string date{};
    protocol::UsagePeriod period = protocol::UsagePeriod::unknown;
    protocol::Channel channel = protocol::Channel::unknown;
    /// The API key it counts, when it counts one.
    std::optional<std::string> key_id{};
    protocol::UsageKind kind = protocol::UsageKind::unknown;
    std::uint32_t count = 0;
    double credits = 0;

    static constexpr std::string_view json_name = "UsageTotal";
    static constexpr auto json_fields() {
        namespace codec = protocol::codec;
        return std::tuple{
            codec::field("date", &UsageTotal::date),       codec::field("period", &UsageTotal::period),
            codec::field("channel", &UsageTotal::channel), codec::field("key_id", &UsageTotal::key_id, codec::optional),
            codec::field("kind", &UsageTotal::kind),       codec::field("count", &UsageTotal::count),
            codec::field("credits", &UsageTotal::credits),
        };
    }

    bool operator==(const UsageTotal&) const = default;
};

/// One element of the answer of GET /v1/keys: an API key or a CLI sign-in.
struct ApiKey {
    std::string id{};
    protocol::KeyKind kind = protocol::KeyKind::unknown;
    std::string name{};
    /// The key's first characters, shown before "…".
    std::string prefix{};
    /// As the service writes it.
    std::string created_at{};
    std::optional<std::string> last_used_at{};
    std::optional<std::string> expires_at{};
    std::optional<double> credit_limit{};
    double credits_spent = 0;

    static constexpr std::string_view json_name = "ApiKey";
    static constexpr auto json_fields() {
        namespace codec = protocol::codec;
        return std::tuple{
            codec::field("id", &ApiKey::id),
            codec::field("kind", &ApiKey::kind),
            codec::field("name", &ApiKey::name),
            codec::field("prefix", &ApiKey::prefix),
            codec::field("created_at", &ApiKey::created_at),
            codec::field("last_used_at", &ApiKey::last_used_at, codec::optional),
            codec::field("expires_at", &ApiKey::expires_at, codec::optional),
            codec::field("credit_limit", &ApiKey::credit_limit, codec::optional),
            codec::field("credits_spent", &ApiKey::credits_spent, codec::defaulted),
        };
    }

    bool operator==(const ApiKey&) const = default;
};

/// A decoded answer together with the JSON value it was read from, members in
/// the service's order (unknown ones included), for callers that print the
/// answer as it came.
template <class T>
struct Decoded {
    T record;
    protocol::JsonValue json;
};

/// "errors-query-too-long" for a query text of `bytes` bytes.
CliError query_too_long_error(std::size_t bytes);

/// Refuses a query text over `MAX_QUERY_BYTES` ("errors-query-too-long").
/// The query command asks before its local check, so that an oversized text
/// is never checked in full only to be refused.
std::expected<void, CliError> check_query_length(std::string_view query);

/// Whether a caller keeps the answer's JSON value beside the record. Without
/// it the value is taken apart as the record is read, so a large answer is
/// never held twice.
enum class KeepJson : bool { no, yes };

/// POST /v1/query. A query text over `MAX_QUERY_BYTES` is refused
/// ("errors-query-too-long") before anything is sent. Sent once: neither a
/// failed exchange nor a gateway error is repeated, since a query may be charged.
/// With `KeepJson::no` the result's `json` is null. Raising `cancel` stops
/// the exchange in progress.
Awaitable<std::expected<Decoded<protocol::QueryResponse>, CliError>> query(const ApiClient& client,
                                                                           const protocol::QueryRequest& request,
                                                                           KeepJson keep = KeepJson::yes,
                                                                           CancelFlag cancel = {});

/// A query's answer for printing. Read from its text where that gives the
/// record exactly as reading its parsed value does: `index` is then set, the
/// record's long lists are empty, and the index holds the text, where each
/// list lies and (without `KeepJson::yes`) where each step lies, so that a
/// large answer is never held as a value or as records. Otherwise read as
/// `query` reads it, `index` null, with the same errors.
struct QueryAnswer {
    protocol::QueryResponse record;
    std::shared_ptr<const protocol::AnswerIndex> index;
    /// Only when `index` is null and the value was kept.
    protocol::JsonValue json;
};

/// POST /v1/query as `query` sends it, the answer read as `QueryAnswer` says;
/// `beside` as `protocol::read_indexed_answer` takes it.
Awaitable<std::expected<QueryAnswer, CliError>> query_answer(const ApiClient& client,
                                                             const protocol::QueryRequest& request, KeepJson keep,
                                                             protocol::TextWork beside = {});

/// POST /v1/ask, the checked question: its event stream handed to `pieces`
/// as it arrives, to its end. The request procedure's checks, headers and
/// errors (`stream`); 300 s for the whole exchange unless the client sets a
/// time-out; sent once, since an ask is charged. Raising `cancel` stops the
/// exchange, between pieces too.
Awaitable<std::expected<void, CliError>> ask_stream(const ApiClient& client, const AskRequest& request,
                                                    const StreamPieces& pieces, CancelFlag cancel = {});

/// POST /v1/steps/check. Sent once, as a query is: a check may be charged.
/// The answer is read through one JSON value, which is handed back as it came.
Awaitable<std::expected<Decoded<protocol::StepCheckResponse>, CliError>> check_step(
    const ApiClient& client, const protocol::StepCheckRequest& request);

/// GET /v1/me: the account of the credential in force. Raising `cancel`
/// stops the exchange in progress.
Awaitable<std::expected<Decoded<protocol::Me>, CliError>> me(const ApiClient& client, CancelFlag cancel = {});

/// GET /v1/keys: the keys and sign-ins of the account. A member named twice
/// in the answer makes it one of another shape.
Awaitable<std::expected<Decoded<std::vector<ApiKey>>, CliError>> keys(const ApiClient& client);

/// DELETE /v1/keys/ID: revokes one key; sent once.
Awaitable<std::expected<void, CliError>> revoke_key(const ApiClient& client, std::string_view id);

/// GET /readyz: whether the service is ready, asked without a credential (a
/// bad one must not make the service look down). Raising `cancel` stops the
/// exchange in progress.
Awaitable<std::expected<void, CliError>> ready(const ApiClient& client, CancelFlag cancel = {});

/// "/v1/usage?period=day&limit=30" and the like.
std::string usage_path(protocol::UsagePeriod period, std::uint32_t limit);

/// GET /v1/usage: the totals in the order the service sent them.
Awaitable<std::expected<Decoded<std::vector<UsageTotal>>, CliError>> usage(const ApiClient& client,
                                                                           protocol::UsagePeriod period,
                                                                           std::uint32_t limit);

}  // namespace tessarin::api
