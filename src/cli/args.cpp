/*
 * Ties the words of the command line to typed values in both directions, and reads parse results
 * into records. One constexpr table per enum feeds the `ValueList` members and the `list_parser`
 * that a macro stamps out, so parsing, naming and help share the same rows. `read_record` fills
 * the records. Command names and network needs sit in tables built at compile time from the
 * `ParsedCommand` variant and are looked up by its index.
 */
#include "src/cli/args.hpp"

#include <algorithm>
#include <array>

#include "l10n/render.hpp"

namespace tessarin::cli {
namespace {

// One table row per value: the value, its word, and its help (a catalogue id,
// an English text, or nothing).
template <class E>
struct Row {
    E value;
    std::string_view name;
    // The id wins over `help_text` when a row has both; a row with neither leaves its value
    // without help.
    std::string_view help_id = {};
    std::string_view help_text = {};
};

// Rows must stand in the order of the enumerators, without gaps, because `row_of` uses the value
// as an index: `OutputFormat::rich` is 2 and has to find its row at position 2. The same holds for
// the tables below.
constexpr std::array<Row<OutputFormat>, 5> kOutput{{
    {OutputFormat::automatic, "auto", "help-value-output-auto"},
    {OutputFormat::text, "text", "help-value-output-text"},
    {OutputFormat::rich, "rich", "help-value-output-rich"},
    {OutputFormat::markdown, "markdown", "help-value-output-markdown"},
    {OutputFormat::json, "json", "help-value-output-json"},
}};
constexpr std::array<Row<Detail>, 3> kDetail{{
    {Detail::brief, "brief", "help-value-detail-brief"},
    {Detail::standard, "standard", "help-value-detail-standard"},
    {Detail::full, "full", "help-value-detail-full"},
}};
constexpr std::array<Row<ShowPart>, 9> kShow{{
    {ShowPart::all, "all", {}, "Every part, methods and check included"},
    {ShowPart::result, "result"},
    {ShowPart::tex, "tex"},
    {ShowPart::cost, "cost"},
    {ShowPart::status, "status"},
    {ShowPart::methods, "methods"},
    {ShowPart::check, "check"},
    {ShowPart::notes, "notes"},
    {ShowPart::steps, "steps"},
}};
// The words come from `protocol::Enum` instead of being spelled here, so a change of spelling
// there carries over.
constexpr std::array<Row<MathStyle>, 2> kMath{{
    {MathStyle::automatic,
     protocol::Enum<MathStyle>::name(MathStyle::automatic),
     {},
     "Unicode typesetting when the terminal can show it: `e\xcb\xa3`, stacked fractions, `\xe2\x88\x91` with limits"},
    {MathStyle::linear,
     protocol::Enum<MathStyle>::name(MathStyle::linear),
     {},
     "The expression as it is written, to copy from"},
}};
constexpr std::array<Row<AskPart>, 6> kAsk{{
    {AskPart::all, "all"},
    {AskPart::summary, "summary"},
    {AskPart::queries, "queries"},
    {AskPart::result, "result"},
    {AskPart::tex, "tex"},
    {AskPart::cost, "cost"},
}};
constexpr std::array<Row<GuideLevel>, 2> kGuide{{{GuideLevel::short_, "short"}, {GuideLevel::full, "full"}}};
constexpr std::array<Row<SchemaTarget>, 4> kSchema{{
    {SchemaTarget::request, "request"},
    {SchemaTarget::response, "response"},
    {SchemaTarget::error, "error"},
    {SchemaTarget::me, "me"},
}};
constexpr std::array<Row<CompletionShell>, 5> kShell{{
    {CompletionShell::bash, "bash"},
    {CompletionShell::elvish, "elvish"},
    {CompletionShell::fish, "fish"},
    {CompletionShell::powershell, "powershell"},
    {CompletionShell::zsh, "zsh"},
}};

// Keeps the row order, which is therefore the order of `all()` and of the parser's choices.
template <class E, std::size_t N>
constexpr std::array<E, N> values_of(const std::array<Row<E>, N>& rows) {
    std::array<E, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = rows[i].value;
    return out;
}

// Indexes without a bounds check, so a new enumerator needs its row in the same change.
template <class E, std::size_t N>
const Row<E>& row_of(const std::array<Row<E>, N>& rows, E value) {
    return rows[static_cast<std::size_t>(value)];
}

template <class E, std::size_t N>
PossibleValue choice_of(const std::array<Row<E>, N>& rows, E value) {
    const Row<E>& r = row_of(rows, value);
    PossibleValue v{std::string{r.name}, std::nullopt};
    if (!r.help_id.empty())
        v.help = render_text_to_string(Text::message(l10n::StaticStr::from_static(r.help_id)));
    else if (!r.help_text.empty())
        v.help = std::string{r.help_text};
    return v;
}

// The word and its help as the parser holds it: a catalogue id stays an id
// until the definition is put into words.
template <class E, std::size_t N>
PossibleValue unworded_choice_of(const std::array<Row<E>, N>& rows, E value) {
    const Row<E>& r = row_of(rows, value);
    PossibleValue v{std::string{r.name}, std::nullopt, r.help_id};
    if (r.help_id.empty() && !r.help_text.empty()) v.help = std::string{r.help_text};
    return v;
}

// Compares exactly, case included: "json" gives `OutputFormat::json`, while "JSON" gives none.
template <class E, std::size_t N>
std::optional<E> find_of(const std::array<Row<E>, N>& rows, std::string_view word) {
    for (const auto& r : rows)
        if (r.name == word) return r.value;
    return std::nullopt;
}

}  // namespace

// `values` is static so that the returned span stays valid after the call. `ValueList<E>` is
// already a full specialisation, so its members are defined without `template <>`;
// `list_parser<E>` is itself being specialised and needs it.
#define TESSARIN_VALUE_LIST_IMPL(E, TABLE)                                                           \
    std::span<const E> ValueList<E>::all() {                                                         \
        static constexpr auto values = values_of(TABLE);                                             \
        return values;                                                                               \
    }                                                                                                \
    std::string_view ValueList<E>::name(E value) { return row_of(TABLE, value).name; }               \
    PossibleValue ValueList<E>::choice(E value) { return choice_of(TABLE, value); }                  \
    std::optional<E> ValueList<E>::from_name(std::string_view word) { return find_of(TABLE, word); } \
    template <>                                                                                      \
    ValueParser list_parser<E>() {                                                                   \
        std::vector<std::pair<E, PossibleValue>> entries;                                            \
        for (E v : ValueList<E>::all()) entries.emplace_back(v, unworded_choice_of(TABLE, v));       \
        return ValueParser::choices<E>(std::move(entries));                                          \
    }
TESSARIN_VALUE_LIST_IMPL(OutputFormat, kOutput)
TESSARIN_VALUE_LIST_IMPL(Detail, kDetail)
TESSARIN_VALUE_LIST_IMPL(ShowPart, kShow)
TESSARIN_VALUE_LIST_IMPL(MathStyle, kMath)
TESSARIN_VALUE_LIST_IMPL(AskPart, kAsk)
TESSARIN_VALUE_LIST_IMPL(GuideLevel, kGuide)
TESSARIN_VALUE_LIST_IMPL(SchemaTarget, kSchema)
TESSARIN_VALUE_LIST_IMPL(CompletionShell, kShell)
#undef TESSARIN_VALUE_LIST_IMPL

// ---- read-back ------------------------------------------------------------------

namespace record_detail {

ParseError missing(std::string_view id) {
    return ParseError::with_message(ErrorKind::missing_required_argument,
                                    "the following required argument was not provided: " + std::string{id});
}

ParseError no_subcommand() {
    return ParseError::with_message(ErrorKind::missing_subcommand, "a subcommand is required but one was not provided");
}

ParseError unknown_subcommand(std::string_view name) {
    return ParseError::with_message(ErrorKind::invalid_subcommand,
                                    "the subcommand '" + std::string{name} + "' wasn't recognized");
}

}  // namespace record_detail

// Turns a field id into its dashed form: "no_improve" becomes "no-improve". Characters other than
// underscores stay as they are.
std::string dashed_id(std::string_view id) {
    std::string name{id};
    for (char& c : name)
        if (c == '_') c = '-';
    return name;
}

namespace {

using Commands = decltype(ParsedCommand::value);

template <std::size_t... I>
constexpr std::array<std::string_view, sizeof...(I)> names_of(std::index_sequence<I...>) {
    return {std::variant_alternative_t<I, Commands>::cli_command.name...};
}

template <std::size_t... I>
constexpr std::array<Network, sizeof...(I)> networks_of(std::index_sequence<I...>) {
    return {std::variant_alternative_t<I, Commands>::cli_command.network...};
}

// A command added to the variant enters both tables by itself, and reordering the variant moves
// names and networks together. `CheckStepArgs` is alternative 4, so `kCommandNames[4]` is
// "check-step".
constexpr auto kCommandNames = names_of(std::make_index_sequence<std::variant_size_v<Commands>>{});
constexpr auto kNetworks = networks_of(std::make_index_sequence<std::variant_size_v<Commands>>{});

}  // namespace

std::span<const std::string_view> command_names() { return kCommandNames; }

std::expected<QueryFlags, ParseError> QueryFlags::from_parse_result(const ArgMatches& m) {
    return read_record<QueryFlags>(m);
}

namespace {

// Declared ahead because it and `field_has_option` call each other, one level deeper for each
// flattened record.
template <class R>
bool has_option(std::string_view long_name);

// A flattened field is searched as a record of its own; flags and options are compared by long
// name, without leading dashes. Positionals and subcommands give false, so a nested command's
// options are not seen from its parent.
template <arg::Kind K, class Rec, class M>
bool field_has_option([[maybe_unused]] const arg::Field<K, Rec, M>& f, [[maybe_unused]] std::string_view long_name) {
    if constexpr (K == arg::Kind::flatten) {
        return has_option<M>(long_name);
    } else if constexpr (K == arg::Kind::flag || K == arg::Kind::option) {
        return record_detail::long_name_of(f) == long_name;
    } else {
        return false;
    }
}

// Whether the record, its flattened records included, has an option or flag
// of this long name.
template <class R>
bool has_option(std::string_view long_name) {
    return std::apply([&](const auto&... f) { return (field_has_option(f, long_name) || ...); },
                      record_detail::fields_of<R>);
}

}  // namespace

// Compares values, not whether an argument was typed: `--detail full` equals the initial value and
// counts as unset.
std::optional<std::string_view> QueryFlags::first_set_option() const {
    static const QueryFlags absent{};
    // Kept for the whole run because the result is a view into these strings. Built from the same
    // tuple as the comparison below, so position i names field i.
    static const auto names = std::apply(
        [](const auto&... f) { return std::array<std::string, sizeof...(f)>{record_detail::long_name_of(f)...}; },
        record_detail::fields_of<QueryFlags>);
    std::optional<std::string_view> found;
    std::size_t i = 0;
    // The fold ends at the first difference, before `i` moves on. With `tex` and `math` set, the
    // five fields ahead of `tex` raise `i` to 5, `names[5]` is "tex", and `math` is not looked at.
    std::apply(
        [&](const auto&... f) {
            (void)((this->*(f.member) != absent.*(f.member) ? (found = names[i], true) : (++i, false)) || ...);
        },
        record_detail::fields_of<QueryFlags>);
    return found;
}

std::expected<KeysCommand, ParseError> KeysCommand::from_parse_result(const ArgMatches& m) {
    return read_record<KeysCommand>(m);
}

std::expected<ConfigCommand, ParseError> ConfigCommand::from_parse_result(const ArgMatches& m) {
    return read_record<ConfigCommand>(m);
}

std::expected<ParsedCommand, ParseError> ParsedCommand::from_parse_result(const ArgMatches& root) {
    return read_record<ParsedCommand>(root);
}

std::string_view ParsedCommand::name() const { return kCommandNames[value.index()]; }

Network ParsedCommand::network() const { return kNetworks[value.index()]; }

// Goes by the type of the active record, not by the values in it. For `batch`, "tex" is found
// through the flattened `QueryFlags`; "json" is not, since it belongs to `GlobalArgs` on the root.
bool ParsedCommand::takes_option(std::string_view long_name) const {
    return std::visit([&]<class A>(const A&) { return has_option<A>(long_name); }, value);
}

std::expected<Cli, ParseError> Cli::from_parse_result(const ArgMatches& m) { return read_record<Cli>(m); }

}  // namespace tessarin::cli
