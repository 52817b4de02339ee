#include "src/commands/batch.hpp"

#include <utility>
#include <variant>

#include "platform/read_file.hpp"
#include "platform/utf8_text.hpp"
#include "protocol/codec.hpp"
#include "protocol/error_codec.hpp"
#include "protocol/json_writer.hpp"
#include "protocol/query_codec.hpp"
#include "src/api/endpoints.hpp"
#include "src/api/errors.hpp"
#include "src/base/output.hpp"
#include "src/checker/check_bridge.hpp"
#include "src/auth/client.hpp"
#include "src/commands/query.hpp"
#include "src/commands/query_input.hpp"
#include "l10n/render.hpp"

namespace tessarin::commands::batch {
namespace {

using protocol::JsonValue;

// What became of one entry: the answer as it came, or the error in its place.
using EntryResult = std::variant<api::Decoded<protocol::QueryResponse>, CliError>;

CliError file_read_error(std::string_view path, Text description) {
    return CliError::internal(Text::message("errors-io-read").arg("path", path).arg("error", std::move(description)));
}

// The local check, then the query. A text the service would refuse is
// refused first, as the query command does: checking it in full could take
// far longer than the refusal.
asio::awaitable<EntryResult> send_entry(const api::ApiClient& client, const protocol::QueryRequest& request,
                                        const cli::QueryFlags& flags) {
    const std::string& text = request.query;
    if (!flags.no_check) {
        if (auto fits = api::check_query_length(text); !fits) co_return std::move(fits.error());
        // The command line's flag decides: a JSON line's own does not reach the check.
        if (auto findings = checker::diagnostics(text, flags.allow_unknown); !findings) {
            co_return std::move(findings.error());
        }
    }
    auto answer = co_await api::query(client, request, api::KeepJson::yes);
    if (!answer) co_return std::move(answer.error());
    co_return std::move(*answer);
}

// The compact JSON line of one entry: the answer as it came (the credential
// masked wherever the service repeats it, as every answer is) or
// {"error": E}; annotated, with the line and the query before it.
std::string output_line(const BatchEntry& entry, const protocol::QueryRequest& request, EntryResult& result,
                        bool annotate) {
    JsonValue line = JsonValue::object();
    if (annotate) {
        line["line"] = entry.line;
        line["query"] = request.query;
    }
    if (auto* answer = std::get_if<api::Decoded<protocol::QueryResponse>>(&result)) {
        if (!annotate) return protocol::to_json_text(answer->json);
        line["result"] = std::move(answer->json);
    } else {
        line["error"] = protocol::api_error_write_to_value(std::get<CliError>(result).api());
    }
    return protocol::to_json_text(line);
}

std::uint8_t entry_code(const EntryResult& result) {
    if (const auto* answer = std::get_if<api::Decoded<protocol::QueryResponse>>(&result)) {
        return query::exit_code_for(answer->record.status);
    }
    return std::get<CliError>(result).exit_code;
}

bool rate_limited(const EntryResult& result) {
    const auto* error = std::get_if<CliError>(&result);
    return error && (error->code() == protocol::ErrorCode::rate_limited ||
                     error->code() == protocol::ErrorCode::concurrency_limited);
}

}  // namespace

std::expected<std::string, CliError> read_input(const std::optional<std::string>& file) {
    if (!file || *file == "-") return read_all_stdin();
    // One byte past the limit tells an oversized file without reading the
    // rest; the limit is the text's, a byte-order mark before it not counted.
    const std::size_t mark = BYTE_ORDER_MARK.size();
    auto bytes = platform::read_file(*file, mark + STDIN_LIMIT + 1);
    if (!bytes) return std::unexpected(CliError::io(IoAction::Read, *file, bytes.error()));
    if (std::string_view(*bytes).starts_with(BYTE_ORDER_MARK)) bytes->erase(0, mark);
    // The size first: the cut after the limit may fall inside a character,
    // and such a file is too large, not malformed.
    if (bytes->size() > STDIN_LIMIT) return std::unexpected(input_too_large_error());
    if (!platform::is_valid_utf8(*bytes)) {
        const bool utf16 = platform::starts_as_utf16(*bytes);
        return std::unexpected(with_not_utf8_hint(file_read_error(*file, not_utf8_reason(utf16)), utf16));
    }
    return std::move(*bytes);
}

CliError batch_line_invalid_error(std::size_t index, const protocol::JsonError& error) {
    return CliError::usage(
        Text::message("errors-batch-line-invalid").arg("line", index + 1).arg("error", error.to_string()));
}

std::optional<BatchEntry> BatchEntries::Cursor::next() {
    // A final line feed starts no further line; a carriage return before a
    // line feed goes with the trimming.
    while (!rest_.empty()) {
        const std::size_t feed = rest_.find('\n');
        const std::string_view line = platform::trim_white_space(rest_.substr(0, feed));
        rest_.remove_prefix(feed == std::string_view::npos ? rest_.size() : feed + 1);
        ++line_;
        if (line.empty() || line.front() == '#') continue;
        return BatchEntry{.line = line_, .text = line};
    }
    return std::nullopt;
}

std::expected<BatchEntries, CliError> BatchEntries::read(std::string text, const cli::QueryFlags& flags) {
    BatchEntries entries;
    entries.text_ = std::move(text);
    Cursor cursor = entries.cursor();
    while (const auto entry = cursor.next()) {
        // Only a JSON line can be refused; the request read is dropped and
        // read again when it is sent.
        if (entry->text.front() == '{') {
            if (auto request = entry_request(*entry, flags); !request)
                return std::unexpected(std::move(request.error()));
        }
        ++entries.count_;
    }
    return entries;
}

std::expected<protocol::QueryRequest, CliError> entry_request(const BatchEntry& entry, const cli::QueryFlags& flags) {
    if (entry.text.front() != '{') return build_query_request(std::string(entry.text), flags);
    auto request = protocol::codec::read_from_text<protocol::QueryRequest>(entry.text);
    if (!request) return std::unexpected(batch_line_invalid_error(entry.line - 1, request.error()));
    if (flags.no_improve) request->improve = false;
    return std::move(*request);
}

StopNotice stop_notice(const BatchEntry& refused, std::size_t index, std::size_t total) {
    return {.line = refused.line, .unsent = total - index, .next = refused.line};
}

asio::awaitable<std::expected<std::uint8_t, CliError>> run(const Settings& settings, cli::BatchArgs args) {
    auto text = read_input(args.file);
    if (!text) co_return std::unexpected(std::move(text.error()));
    auto entries = BatchEntries::read(std::move(*text), args.flags);
    if (!entries) co_return std::unexpected(std::move(entries.error()));
    if (entries->empty()) co_return std::unexpected(CliError::usage(Text::message("errors-batch-empty")));

    auto client = auth::api_client(settings);
    if (!client) co_return std::unexpected(std::move(client.error()));
    if (!client->token) co_return std::unexpected(api::not_logged_in_error());

    std::uint8_t status = exit_code::success;
    const std::size_t total = entries->size();
    auto cursor = entries->cursor();
    for (std::size_t index = 0; index < total; ++index) {
        const BatchEntry entry = *cursor.next();
        // Every line read when the input was checked, so this one reads again.
        auto request = entry_request(entry, args.flags);
        if (!request) co_return std::unexpected(std::move(request.error()));
        EntryResult result = co_await send_entry(*client, *request, args.flags);
        if (auto printed = print_line(output_line(entry, *request, result, args.annotate)); !printed) {
            co_return std::unexpected(std::move(printed.error()));
        }
        const std::uint8_t code = entry_code(result);
        if (status == exit_code::success) status = code;

        if (rate_limited(result)) {
            if (index + 1 < total && !settings.global.quiet) {
                const StopNotice notice = stop_notice(entry, index, total);
                print_err_line(render_text_to_string(Text::message("errors-batch-stopped")
                                                         .arg("line", notice.line)
                                                         .arg("unsent", notice.unsent)
                                                         .arg("next", notice.next)));
            }
            break;
        }
        if (code == exit_code::unauthenticated || code == exit_code::too_old) break;
        if (code != exit_code::success && args.fail_fast) break;
    }
    co_return status;
}

}  // namespace tessarin::commands::batch
