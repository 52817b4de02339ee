#pragma once

// The compact text of a query result: one fact a line, the result first.
// Takes the terminal-safe copy of a response and uses its texts as they stand.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assist/render/steps.hpp"
#include "protocol/response.hpp"
#include "protocol/show_part.hpp"

namespace tessarin::assist {

using protocol::ShowPart;

/// A choice of the eight answer sections, each named by its `--show` word;
/// `all` stands for every one.
class Sections {
public:
    constexpr Sections() = default;
    constexpr Sections(std::initializer_list<ShowPart> parts) {
        for (ShowPart part : parts) add(part);
    }

    constexpr void add(ShowPart part) { bits_ |= bits_of(part); }
    /// Whether the section is chosen; for `all`, whether every one is.
    constexpr bool has(ShowPart part) const { return (bits_ & bits_of(part)) == bits_of(part); }

    bool operator==(const Sections&) const = default;

private:
    static constexpr std::uint16_t bits_of(ShowPart part) {
        constexpr auto every = static_cast<std::uint16_t>((1U << (static_cast<unsigned>(ShowPart::steps) + 1)) - 2);
        return part == ShowPart::all ? every : static_cast<std::uint16_t>(1U << static_cast<unsigned>(part));
    }

    std::uint16_t bits_ = 0;
};

/// The options of one rendered answer.
struct RenderOptions {
    /// The account's most credits per question on the credential's channel is known.
    bool has_ceiling = false;
    std::uint32_t ceiling = 0;
    /// The query text as sent.
    std::string query;
    Sections sections;
    /// The error line shows even with the status section off.
    bool errors = false;
    /// No status line for a solved answer.
    bool status_if_unsolved = false;
    bool color = false;
    bool steps_requested = false;
    bool alternatives_requested = false;
    bool verbose = false;
    bool why = false;
    Detail detail = Detail::standard;

    bool shows(ShowPart part) const { return sections.has(part); }
};

/// One note of an answer: the full line, and the same text without "note: ".
struct Note {
    std::string line;
    std::string body;

    bool operator==(const Note&) const = default;
};

/// The compact text: lines joined with "\n", none after the last.
std::string render_query_text(const protocol::QueryResponse& response, const RenderOptions& options);

/// The lines of `render_query_text`, each to `line` as it is made, the long
/// lists read from `lists` when given.
void write_query_text(const protocol::QueryResponse& response, const RenderOptions& options, const AnswerLists* lists,
                      const std::function<void(std::string_view)>& line);

/// Every section for `all`; otherwise the sections named, in any order.
Sections sections_from_show(std::span<const ShowPart> parts);

/// "error: <kind>: <message>", with "(charged …)" when credits were charged; none without an error.
/// The kind and the message go through `markup` when given.
std::optional<std::string> render_query_error(const protocol::QueryResponse& response,
                                              const TextMarkup* markup = nullptr);

/// The parenthesised sentence after the status word of a cut, partial or
/// unevaluated answer; none for the others.
std::optional<std::string> render_limit_note(const protocol::QueryResponse& response, bool has_ceiling,
                                             std::uint32_t ceiling);

/// The notes of an answer, in order: engine messages, then (for a solved
/// answer only) the notes about steps, alternatives and a result that equals the query.
/// The engine's texts go through `markup` when given.
std::vector<Note> render_query_notes(const protocol::QueryResponse& response, const RenderOptions& options,
                                     const AnswerLists* lists = nullptr, const TextMarkup* markup = nullptr);

/// The lines of `render_query_notes`, each to `line` as it is made, the
/// messages and alternatives read from `lists` when given.
void write_query_notes(const protocol::QueryResponse& response, const RenderOptions& options, const AnswerLists* lists,
                       const std::function<void(std::string&&)>& line, const TextMarkup* markup = nullptr);

void push_note(std::vector<Note>& notes, std::string line);

}  // namespace tessarin::assist
