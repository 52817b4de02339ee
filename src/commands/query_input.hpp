#pragma once
// From what the user typed to the request: the readers of standard input,
// the query text, the guard against a mistyped command word, the query
// options completed from the environment and config.toml, and the request.

#include <cstddef>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "protocol/effort.hpp"
#include "protocol/query.hpp"
#include "src/cli/args.hpp"
#include "src/base/error.hpp"

namespace tessarin::commands {

/// The most bytes standard input may hold for one read of all of it.
inline constexpr std::size_t STDIN_LIMIT = std::size_t{16} << 20;
/// The most bytes one line read takes; the rest stays for the next read.
inline constexpr std::size_t STDIN_LINE_LIMIT = 65536;

/// U+FEFF in UTF-8: the byte-order mark that some editors put at the start of
/// a text file. It is no white space; the readers of a whole input drop it.
inline constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

/// "errors-stdin" with the failure's description: exit 2 for input that is not
/// UTF-8 (`std::errc::illegal_byte_sequence`), exit 1 for any other failure.
CliError stdin_error(const std::error_code& failure);

/// "errors-stdin" for input that is not UTF-8, exit 2, saying so when it is
/// UTF-16 (`not_utf8_reason`).
CliError stdin_not_utf8_error(bool utf16);

/// Measures a text handed over in pieces as it would be measured whole: its
/// size, whether it is UTF-8 (`is_valid_utf8`), its lines that are not blank,
/// and its size once trimmed (`trim_white_space`). Holds no more of the text
/// than a character cut by a piece's end.
class TextMeasure {
public:
    void feed(std::string_view piece);
    /// After the last piece: a character left unfinished makes the text invalid.
    void finish();

    std::size_t size() const { return size_; }
    bool valid_utf8() const { return valid_; }
    std::size_t statements() const { return statements_ + (line_filled_ ? 1 : 0); }
    /// The bytes left once White_Space is trimmed from both ends.
    std::size_t trimmed_size() const { return first_ < last_end_ ? last_end_ - first_ : 0; }

private:
    /// `segment` holds whole characters (or bytes that begin none) and starts at byte `at`.
    void measure(std::string_view segment, std::size_t at);

    std::size_t size_ = 0;
    std::size_t measured_ = 0;  ///< the bytes before `carry_`
    std::string carry_;
    bool valid_ = true;
    std::size_t statements_ = 0;
    bool line_filled_ = false;  ///< the line being read holds more than white space
    bool seen_text_ = false;
    std::size_t first_ = 0;     ///< where the trimmed text starts, once seen
    std::size_t last_end_ = 0;  ///< where it ends so far
};

/// All of standard input for a query, with its measures. The text is kept
/// while its trimmed form could still be sent; past that only the measures are.
struct QueryInput {
    std::string text;  ///< untrimmed; empty when `oversized`
    std::size_t statements = 0;
    std::size_t trimmed_size = 0;
    bool oversized = false;  ///< the trimmed text is longer than the reader's `keep`
};

/// A byte stream read by several callers in turn: what one read takes past
/// its need stays buffered for the next. Each call holds the reader's lock.
/// A read of all of the input that starts the stream drops one byte-order
/// mark (U+FEFF) before it; one further into the text stays.
class InputReader {
public:
    explicit InputReader(int fd) : fd_(fd) {}

    /// Everything up to the end, at most `STDIN_LIMIT` bytes: a longer input is
    /// "errors-input-too-large" (known after reading one byte more, never the
    /// rest), then input that is not UTF-8 is `stdin_error`. Not trimmed.
    std::expected<std::string, CliError> read_all();

    /// As `read_all`, with the same limit and errors in the same order, but
    /// once the trimmed text passes `keep` bytes the rest is only measured,
    /// through one reused buffer, and the text is dropped.
    std::expected<QueryInput, CliError> read_query(std::size_t keep);

    /// One line with its line end, at most `STDIN_LINE_LIMIT` bytes; none at
    /// the end of the input.
    std::expected<std::optional<std::string>, CliError> read_line();

private:
    /// Reads more into the buffer; false at the end of the input.
    std::expected<bool, std::error_code> fill(std::size_t want);
    /// At the start of the stream, steps over a byte-order mark.
    std::expected<void, std::error_code> skip_byte_order_mark();
    /// `stdin_not_utf8_error` for this input.
    CliError not_utf8() const { return stdin_not_utf8_error(utf16_); }

    int fd_;
    std::string buffer_;
    std::size_t start_ = 0;
    bool ended_ = false;
    bool started_ = false;  ///< some of the input has been handed out
    bool utf16_ = false;    ///< the input began with UTF-16's byte-order mark
    std::recursive_mutex mutex_;
};

/// The process's standard input.
InputReader& stdin_reader();

std::expected<std::string, CliError> read_all_stdin();
std::expected<std::optional<std::string>, CliError> read_stdin_line();

/// The query text: standard input for "-", else `argument`; trimmed of white
/// space; "errors-query-empty" when nothing is left.
std::expected<std::string, CliError> query_text(std::string argument);

/// `text` trimmed of white space as `query_text` trims it, never read from
/// standard input: for a text that has already been read ("-" is then the query).
std::expected<std::string, CliError> trimmed_query_text(std::string text);

/// For "-", all of standard input as `read_query` takes it (keeping up to
/// `keep` bytes of trimmed text), with a warning on stderr (unless `quiet`)
/// when it holds two or more non-blank lines; otherwise `argument` as it is.
std::expected<QueryInput, CliError> warn_stdin_statements(bool quiet, std::string argument, std::size_t keep);

/// Checks the query options and fills effort and improve: `--alternatives`
/// needs `--steps`; without `--effort`, TESSARIN_EFFORT then `effort`; without
/// `--no-improve`, TESSARIN_IMPROVE then `improve`.
std::expected<cli::QueryFlags, CliError> resolve_query_flags(std::optional<protocol::EffortChoice> effort,
                                                             std::optional<bool> improve, cli::QueryFlags flags);

/// The request for `text` with the options; the writer leaves defaults out.
protocol::QueryRequest build_query_request(std::string text, const cli::QueryFlags& flags);

/// Refuses a bare query that is a lone word and no constant
/// ("errors-guessed-not-a-command"), with near command names as the hint.
std::expected<void, CliError> guess_command(std::string_view argument);

}  // namespace tessarin::commands
