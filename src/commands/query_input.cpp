#include "src/commands/query_input.hpp"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <unistd.h>

#include "platform/utf8_text.hpp"
#include "src/cli/definition.hpp"
#include "src/config/values.hpp"
#include "l10n/render.hpp"
#include "src/base/suggest.hpp"
#include "src/base/output.hpp"

namespace tessarin::commands {
namespace {

// Reads at most this much at once while taking all of the input.
constexpr std::size_t kChunk = std::size_t{1} << 20;
// The reused buffer of a query read: what a pipe holds, and no page more.
constexpr std::size_t kQueryChunk = std::size_t{128} << 10;

// One read(2), repeated when a signal interrupts it.
ssize_t read_some(int fd, char* into, std::size_t want) {
    ssize_t got = 0;
    do {
        got = ::read(fd, into, want);
    } while (got < 0 && errno == EINTR);
    return got;
}

// Where a character that `bytes` cuts off at its end begins; its size when none is.
std::size_t cut_character_start(std::string_view bytes) {
    std::size_t lead = bytes.size();
    while (lead > 0 && bytes.size() - lead < 4) {
        const auto b = static_cast<unsigned char>(bytes[--lead]);
        if (platform::is_continuation_byte(b)) continue;
        return lead + platform::utf8_expected_length(b) > bytes.size() ? lead : bytes.size();
    }
    return bytes.size();
}

// The first `limit` bytes of `bytes`, less a character that the limit would
// split, so that a cut line stays UTF-8. Bytes that are no UTF-8 at all keep
// the plain cut and fail the check that follows.
std::size_t character_cut(std::string_view bytes, std::size_t limit) {
    if (bytes.size() < limit) return bytes.size();
    std::size_t lead = limit;
    // Back over at most three continuation bytes to the lead byte.
    while (lead > 0 && limit - lead < 3 && platform::is_continuation_byte(static_cast<unsigned char>(bytes[lead - 1])))
        --lead;
    if (lead == 0) return limit;
    const std::size_t begins = lead - 1;
    const std::size_t length = platform::utf8_expected_length(static_cast<unsigned char>(bytes[begins]));
    return begins > 0 && begins + length > limit ? begins : limit;
}

bool is_word_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_word_char(char c) { return is_word_start(c) || (c >= '0' && c <= '9'); }

bool is_word(std::string_view text) {
    if (text.empty() || !is_word_start(text.front())) return false;
    return std::all_of(text.begin() + 1, text.end(), is_word_char);
}

bool is_constant(std::string_view word) {
    return word == "e" || word == "i" || word == "pi" || word == "inf" || word == "infinity";
}

}  // namespace

CliError stdin_error(const std::error_code& failure) {
    if (failure == std::errc::illegal_byte_sequence) return stdin_not_utf8_error(false);
    return CliError::internal(Text::message("errors-stdin").arg("error", failure.message()));
}

CliError stdin_not_utf8_error(bool utf16) {
    return with_not_utf8_hint(CliError::usage(Text::message("errors-stdin").arg("error", not_utf8_reason(utf16))),
                              utf16);
}

void TextMeasure::feed(std::string_view piece) {
    size_ += piece.size();
    if (!carry_.empty()) {
        // Complete the character the last piece cut.
        const std::size_t want = platform::utf8_expected_length(static_cast<unsigned char>(carry_[0])) - carry_.size();
        const std::size_t take = std::min(want, piece.size());
        carry_.append(piece.substr(0, take));
        piece.remove_prefix(take);
        if (take < want) return;
        measure(carry_, measured_);
        measured_ += carry_.size();
        carry_.clear();
    }
    const std::size_t whole = cut_character_start(piece);
    measure(piece.substr(0, whole), measured_);
    measured_ += whole;
    carry_.assign(piece.substr(whole));
}

void TextMeasure::finish() {
    if (carry_.empty()) return;
    measure(carry_, measured_);
    measured_ += carry_.size();
    carry_.clear();
}

void TextMeasure::measure(std::string_view segment, std::size_t at) {
    if (!valid_ || segment.empty()) return;  // an invalid text is refused whatever else it holds
    if (!platform::is_valid_utf8(segment)) {
        valid_ = false;
        return;
    }
    const std::string_view end = platform::trim_white_space_end(segment);
    if (!end.empty()) {
        if (!seen_text_) {
            first_ = at + static_cast<std::size_t>(platform::trim_white_space_start(end).data() - segment.data());
            seen_text_ = true;
        }
        last_end_ = at + end.size();
    }
    while (true) {
        const std::size_t feed = segment.find('\n');
        if (!line_filled_ && !platform::trim_white_space(segment.substr(0, feed)).empty()) line_filled_ = true;
        if (feed == std::string_view::npos) return;
        if (line_filled_) ++statements_;
        line_filled_ = false;
        segment.remove_prefix(feed + 1);
    }
}

std::expected<bool, std::error_code> InputReader::fill(std::size_t want) {
    if (ended_) return false;
    const std::size_t old = buffer_.size();
    // Read straight into the new room, which is not cleared first.
    ssize_t got = 0;
    int error = 0;
    buffer_.resize_and_overwrite(old + want, [&](char* data, std::size_t) {
        got = read_some(fd_, data + old, want);
        if (got < 0) error = errno;
        return old + static_cast<std::size_t>(std::max<ssize_t>(got, 0));
    });
    if (got < 0) return std::unexpected(std::error_code(error, std::generic_category()));
    if (got == 0) ended_ = true;
    return got > 0;
}

std::expected<void, std::error_code> InputReader::skip_byte_order_mark() {
    if (started_) return {};
    started_ = true;
    const std::size_t mark = BYTE_ORDER_MARK.size();
    // A pipe may hand the mark over a byte at a time; what comes with it stays buffered.
    while (buffer_.size() - start_ < mark) {
        auto more = fill(kQueryChunk);
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
    }
    const std::string_view held = std::string_view(buffer_).substr(start_);
    utf16_ = platform::starts_as_utf16(held);
    if (held.starts_with(BYTE_ORDER_MARK)) start_ += mark;
    return {};
}

std::expected<std::string, CliError> InputReader::read_all() {
    std::lock_guard lock(mutex_);
    if (auto skipped = skip_byte_order_mark(); !skipped) return std::unexpected(stdin_error(skipped.error()));
    // What is held (an earlier line's rest, the piece read with the mark) is
    // moved to the front now, so that the text is not copied once it is whole.
    buffer_.erase(0, start_);
    start_ = 0;
    // Room for all it may read, so that the text is not copied as it grows.
    buffer_.reserve(start_ + STDIN_LIMIT + 1);
    // One byte past the limit tells an oversized input without reading the rest.
    while (buffer_.size() - start_ <= STDIN_LIMIT) {
        const std::size_t missing = STDIN_LIMIT + 1 - (buffer_.size() - start_);
        auto more = fill(std::min(missing, kChunk));
        if (!more) return std::unexpected(stdin_error(more.error()));
        if (!*more) break;
    }
    std::string text = std::move(buffer_);
    buffer_ = std::string();
    start_ = 0;
    // The size first: a cut after the limit may fall inside a character, and
    // such an input is too large, not malformed.
    if (text.size() > STDIN_LIMIT) return std::unexpected(input_too_large_error());
    if (!platform::is_valid_utf8(text)) return std::unexpected(not_utf8());
    return text;
}

std::expected<QueryInput, CliError> InputReader::read_query(std::size_t keep) {
    std::lock_guard lock(mutex_);
    if (auto skipped = skip_byte_order_mark(); !skipped) return std::unexpected(stdin_error(skipped.error()));
    QueryInput out;
    TextMeasure measure;
    const auto take = [&](std::string_view piece) {
        measure.feed(piece);
        if (out.oversized) return;
        if (measure.trimmed_size() > keep) {
            out.oversized = true;
            out.text = std::string();
        } else {
            out.text.append(piece);
        }
    };
    // What an earlier line read left comes first.
    take(std::string_view(buffer_).substr(start_));
    buffer_ = std::string();
    start_ = 0;
    // One byte past the limit tells an oversized input without reading the rest.
    std::string chunk(ended_ ? 0 : kQueryChunk, '\0');
    while (!ended_ && measure.size() <= STDIN_LIMIT) {
        const std::size_t want = std::min(chunk.size(), STDIN_LIMIT + 1 - measure.size());
        const ssize_t got = read_some(fd_, chunk.data(), want);
        if (got < 0) return std::unexpected(stdin_error(std::error_code(errno, std::generic_category())));
        if (got == 0) ended_ = true;
        take(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
    }
    measure.finish();
    // The size first: a cut after the limit may fall inside a character, and
    // such an input is too large, not malformed.
    if (measure.size() > STDIN_LIMIT) return std::unexpected(input_too_large_error());
    if (!measure.valid_utf8()) return std::unexpected(not_utf8());
    out.statements = measure.statements();
    out.trimmed_size = measure.trimmed_size();
    return out;
}

std::expected<std::optional<std::string>, CliError> InputReader::read_line() {
    std::lock_guard lock(mutex_);
    const bool at_start = !started_;
    started_ = true;
    while (true) {
        const std::string_view held = std::string_view(buffer_).substr(start_);
        const std::size_t feed = held.substr(0, STDIN_LINE_LIMIT).find('\n');
        std::size_t take = 0;
        if (feed != std::string_view::npos) {
            take = feed + 1;
        } else if (held.size() >= STDIN_LINE_LIMIT) {
            take = character_cut(held, STDIN_LINE_LIMIT);
        } else if (ended_) {
            take = held.size();
            if (take == 0) return std::optional<std::string>{};
        }
        if (take > 0) {
            std::string line(held.substr(0, take));
            start_ += take;
            if (start_ == buffer_.size()) {
                buffer_.clear();
                start_ = 0;
            }
            if (at_start) utf16_ = platform::starts_as_utf16(line);
            if (!platform::is_valid_utf8(line)) return std::unexpected(not_utf8());
            return std::optional<std::string>(std::move(line));
        }
        auto more = fill(STDIN_LINE_LIMIT);
        if (!more) return std::unexpected(stdin_error(more.error()));
    }
}

InputReader& stdin_reader() {
    static InputReader reader(STDIN_FILENO);
    return reader;
}

std::expected<std::string, CliError> read_all_stdin() { return stdin_reader().read_all(); }

std::expected<std::optional<std::string>, CliError> read_stdin_line() { return stdin_reader().read_line(); }

std::expected<std::string, CliError> query_text(std::string argument) {
    if (argument == "-") {
        auto all = read_all_stdin();
        if (!all) return std::unexpected(std::move(all.error()));
        argument = std::move(*all);
    }
    return trimmed_query_text(std::move(argument));
}

std::expected<std::string, CliError> trimmed_query_text(std::string argument) {
    const std::string_view trimmed = platform::trim_white_space(argument);
    if (trimmed.empty()) return std::unexpected(CliError::usage(Text::message("errors-query-empty")));
    // Trimmed where it lies rather than copied: a text from stdin may be large.
    const auto head = static_cast<std::size_t>(trimmed.data() - argument.data());
    argument.erase(head + trimmed.size());
    argument.erase(0, head);
    return argument;
}

std::expected<QueryInput, CliError> warn_stdin_statements(bool quiet, std::string argument, std::size_t keep) {
    if (argument != "-") return QueryInput{.text = std::move(argument)};
    auto input = stdin_reader().read_query(keep);
    if (!input) return std::unexpected(std::move(input.error()));
    if (input->statements >= 2 && !quiet) {
        print_err_line(render_text_to_string(Text::message("errors-stdin-statements").arg("count", input->statements)));
    }
    return input;
}

std::expected<cli::QueryFlags, CliError> resolve_query_flags(std::optional<protocol::EffortChoice> effort,
                                                             std::optional<bool> improve, cli::QueryFlags flags) {
    if (flags.alternatives && !flags.steps) {
        return std::unexpected(CliError::usage(Text::message("errors-alternatives-need-steps"))
                                   .with_hint(Text::message("errors-alternatives-need-steps-hint")));
    }
    if (!flags.effort) {
        auto resolved = config::effort_from_env(effort);
        if (!resolved) return std::unexpected(std::move(resolved.error()));
        flags.effort = *resolved;
    }
    if (!flags.no_improve) {
        auto no_improve = config::improve_from_env(improve);
        if (!no_improve) return std::unexpected(std::move(no_improve.error()));
        flags.no_improve = *no_improve;
    }
    return flags;
}

protocol::QueryRequest build_query_request(std::string text, const cli::QueryFlags& flags) {
    protocol::QueryRequest request;
    request.query = std::move(text);
    request.format = flags.format.empty() ? protocol::Enum<protocol::Format>::default_list() : flags.format;
    const bool wants_tex =
        flags.tex || std::find(flags.show.begin(), flags.show.end(), cli::ShowPart::tex) != flags.show.end();
    if (wants_tex &&
        std::find(request.format.begin(), request.format.end(), protocol::Format::tex) == request.format.end()) {
        request.format.push_back(protocol::Format::tex);
    }
    request.effort = flags.effort;
    request.alternatives = flags.alternatives;
    request.steps = flags.steps;
    request.allow_unknown = flags.allow_unknown;
    if (flags.no_improve) request.improve = false;
    return request;
}

std::expected<void, CliError> guess_command(std::string_view argument) {
    const std::string_view word = platform::trim_white_space(argument);
    if (!is_word(word) || is_constant(word)) return {};

    const cli::Command root = cli::definition(cli::program_environment());
    std::vector<std::string> candidates;
    std::string commands;
    for (const cli::Command& sub : root.subcommands) {
        if (sub.is_help_command || sub.name == "help") continue;
        candidates.push_back(sub.name);
        candidates.insert(candidates.end(), sub.aliases.begin(), sub.aliases.end());
        if (!commands.empty()) commands += ", ";
        commands += sub.name;
    }
    const auto near = suggest::did_you_mean(word, std::span<const std::string>(candidates));
    auto error = CliError::usage(Text::message("errors-guessed-not-a-command").arg("word", word));
    if (near.empty()) {
        return std::unexpected(std::move(error).with_hint(
            Text::message("errors-guessed-commands").arg("commands", commands).arg("word", word)));
    }
    const std::string list = suggest::or_list(near, suggest::catalogue_or);
    return std::unexpected(
        std::move(error).with_hint(Text::message("errors-guessed-did-you-mean").arg("list", list).arg("word", word)));
}

}  // namespace tessarin::commands
