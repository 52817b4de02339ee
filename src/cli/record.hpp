#pragma once

// Argument records declared once, as a table of fields: the definition builds
// each command's arguments from its record's table, and the read-back fills
// the record from a parse by walking the same table.
//
/// How to declare a record:
///
///     struct UsageArgs {
///         bool months = false;
///         std::optional<std::uint32_t> limit;
///
///         static constexpr CommandName cli_command{"usage"};
///         static constexpr auto cli_fields() {
///             return std::tuple{
///                 arg::flag("months", &UsageArgs::months),                          // --months
///                 arg::option("limit", &UsageArgs::limit, "N").parsed_by(&u32_parser), // --limit <N>
///             };
///         }
///     };
///
///     Command usage = command_of<UsageArgs>();        // the definition's part
///     auto args = read_record<UsageArgs>(matches);    // the read-back
///
/// A field's member type says how it is read back: `bool` is a flag;
/// `std::optional<T>` is none when absent; `std::vector<T>` takes every value
/// in order (the argument repeats); any other `T` is required, unless the
/// field is `.defaulted_to_initial()`: then the member's initial value gives
/// the default word (a list word or a whole number). The values of a closed
/// list (`ValueList<E>`) parse by their words; other types are text unless
/// the field names a parser. The long name is the id with "-" for "_" unless
/// given. Fields are listed in help order.
///
/// `arg::flatten(&R::m)` puts the fields of the record `m` in its place
/// (`.on_every_command()` makes them global). `arg::subcommands(&R::m)`
/// makes the alternatives of a `std::variant` (required: the command asks for
/// help without one) or of an optional record holding such a variant (the
/// root's commands) the subcommands; each alternative is a record named by
/// `cli_command`, with or without fields.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "src/cli/command.hpp"
#include "src/cli/matches.hpp"
#include "src/cli/parse_error.hpp"
#include "src/cli/value_parser.hpp"

namespace tessarin::cli {

/// A closed list: its values in order, the word of each, and the word with
/// its line of help (`choice`). Specialised for each list (args.hpp).
template <class E>
struct ValueList;

/// The value parser of a closed list: whole, case-sensitive words; a miss is
/// the invalid-value error with the accepted names and the nearest one. Its
/// help lines stay message ids until the definition is put into words.
template <class E>
ValueParser list_parser();

/// When a command talks to the service.
enum class Network : std::uint8_t {
    /// Never: it works offline.
    none,
    /// Whenever it gets that far, so libcurl may start opening with the run.
    at_start,
    /// Only once it knows it will send, and it opens libcurl itself then (the
    /// workbench after its first frame).
    on_demand,
};

/// A command's row: its own name (the one help shows and the parse stores),
/// an alias that chooses it too, and when it talks to the service.
struct CommandName {
    std::string_view name;
    std::string_view alias = {};
    Network network = Network::none;
};

/// The id with "-" for "_": an option's long name and the key of its help.
std::string dashed_id(std::string_view id);

namespace arg {

enum class Kind : std::uint8_t { flag, option, positional, flatten, subcommands };

/// One field of an argument record: the argument's id and the member it
/// fills, with what the argument needs beyond what the member's type says.
template <Kind K, class Rec, class M>
struct Field {
    static constexpr Kind kind = K;
    std::string_view id;
    M Rec::*member;
    std::string_view value_name = {};
    /// Empty: the id with "-" for "_".
    std::string_view long_name = {};
    char short_name = 0;
    ValueParser (*parser)() = nullptr;
    bool defaulted = false;
    std::string_view env = {};
    std::string_view conflicts = {};
    std::string_view overrides = {};
    char delimiter = 0;
    bool hidden = false;
    bool global = false;
    std::vector<std::string> (*suggest)() = nullptr;

    constexpr Field with_short(char c) const { return set(&Field::short_name, c); }
    constexpr Field with_long(std::string_view name) const { return set(&Field::long_name, name); }
    constexpr Field parsed_by(ValueParser (*p)()) const { return set(&Field::parser, p); }
    /// The member's initial value is the default when the argument is absent.
    constexpr Field defaulted_to_initial() const { return set(&Field::defaulted, true); }
    constexpr Field from_env(std::string_view variable) const { return set(&Field::env, variable); }
    constexpr Field conflicting_with(std::string_view other) const { return set(&Field::conflicts, other); }
    /// Either of the two given later replaces the other.
    constexpr Field overriding(std::string_view other) const { return set(&Field::overrides, other); }
    /// One value word holds several items.
    constexpr Field split_at(char c) const { return set(&Field::delimiter, c); }
    constexpr Field mark_hidden() const { return set(&Field::hidden, true); }
    /// The words that shell completion offers for the value.
    constexpr Field suggesting(std::vector<std::string> (*words)()) const { return set(&Field::suggest, words); }
    /// For a flattened record: its arguments are accepted on every command
    /// below, listed first in their order.
    constexpr Field on_every_command() const { return set(&Field::global, true); }

private:
    template <class V>
    constexpr Field set(V Field::*slot, V value) const {
        Field f = *this;
        f.*slot = value;
        return f;
    }
};

template <class Rec>
constexpr Field<Kind::flag, Rec, bool> flag(std::string_view id, bool Rec::*member) {
    return {id, member};
}
template <class Rec, class M>
constexpr Field<Kind::option, Rec, M> option(std::string_view id, M Rec::*member, std::string_view value_name) {
    return {id, member, value_name};
}
template <class Rec, class M>
constexpr Field<Kind::positional, Rec, M> positional(std::string_view id, M Rec::*member, std::string_view value_name) {
    return {id, member, value_name};
}
template <class Rec, class M>
constexpr Field<Kind::flatten, Rec, M> flatten(M Rec::*member) {
    return {{}, member};
}
template <class Rec, class M>
constexpr Field<Kind::subcommands, Rec, M> subcommands(M Rec::*member) {
    return {{}, member};
}

}  // namespace arg

namespace record_detail {

template <class T>
concept Tabled = requires {
    T::cli_fields();
};

template <class T>
constexpr auto table() {
    if constexpr (Tabled<T>) {
        return T::cli_fields();
    } else {
        return std::tuple<>{};
    }
}

template <class T>
inline constexpr auto fields_of = table<T>();
template <class T>
inline constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(fields_of<T>)>>;

template <class T>
struct Shape {
    using value = T;
    static constexpr bool optional = false, list = false;
};
template <class T>
struct Shape<std::optional<T>> {
    using value = T;
    static constexpr bool optional = true, list = false;
};
template <class T>
struct Shape<std::vector<T>> {
    using value = T;
    static constexpr bool optional = false, list = true;
};

template <class T>
concept Listed = requires {
    ValueList<T>::size;
};

template <class T>
struct IsVariant : std::false_type {};
template <class... A>
struct IsVariant<std::variant<A...>> : std::true_type {};

// The variant that a subcommands field chooses among: the member itself, or
// the `value` of the optional record it holds.
template <class M>
struct Choices {
    using type = M;
};
template <class P>
struct Choices<std::optional<P>> {
    using type = decltype(P::value);
};

ParseError missing(std::string_view id);
ParseError no_subcommand();
ParseError unknown_subcommand(std::string_view name);

// ---- the definition ---------------------------------------------------------

template <class T>
Command command_of();

template <class V, class Rec, class M>
std::string default_word(M Rec::*member) {
    const Rec initial{};
    if constexpr (Listed<V>) {
        return std::string{ValueList<V>::name(initial.*member)};
    } else {
        return std::to_string(initial.*member);
    }
}

/// The long name of an option or flag field.
template <class F>
std::string long_name_of(const F& f) {
    return f.long_name.empty() ? dashed_id(f.id) : std::string{f.long_name};
}

template <arg::Kind K, class Rec, class M>
Arg arg_of(const arg::Field<K, Rec, M>& f) {
    using S = Shape<M>;
    using V = typename S::value;
    Arg a = K == arg::Kind::flag ? Arg::flag(std::string{f.id}) : Arg::option(std::string{f.id});
    if (K != arg::Kind::positional) a.long_name = long_name_of(f);
    if (f.short_name) a.short_name = f.short_name;
    if (!f.value_name.empty()) a.value_name = std::string{f.value_name};
    if constexpr (!std::is_same_v<M, bool>) {
        if (f.parser) {
            a.parser = f.parser();
        } else if constexpr (Listed<V>) {
            a.parser = list_parser<V>();
        }
        if (S::list) a.action = ArgAction::append;
        if (f.delimiter) a.value_delimiter = f.delimiter;
        if constexpr (std::is_same_v<M, V> && (Listed<V> || std::is_unsigned_v<V>)) {
            if (f.defaulted) a.default_value = default_word<V>(f.member);
        }
        a.required = !S::optional && !S::list && !f.defaulted;
    }
    if (!f.env.empty()) a.env = std::string{f.env};
    if (!f.conflicts.empty()) a.conflicts_with.emplace_back(f.conflicts);
    if (!f.overrides.empty()) a.overrides_with.emplace_back(f.overrides);
    a.hidden = f.hidden;
    if (f.suggest) a.suggestions = f.suggest();
    return a;
}

template <class Variant, std::size_t... I>
void add_choices(Command& cmd, std::index_sequence<I...>) {
    cmd.subcommands.reserve(cmd.subcommands.size() + sizeof...(I));
    (cmd.subcommands.push_back(command_of<std::variant_alternative_t<I, Variant>>()), ...);
}

template <class T>
void add_fields(Command& cmd, bool global, std::size_t& order);

template <arg::Kind K, class Rec, class M>
void add_field(Command& cmd, const arg::Field<K, Rec, M>& f, bool global, std::size_t& order) {
    if constexpr (K == arg::Kind::flatten) {
        add_fields<M>(cmd, global || f.global, order);
    } else if constexpr (K == arg::Kind::subcommands) {
        using Variant = typename Choices<M>::type;
        add_choices<Variant>(cmd, std::make_index_sequence<std::variant_size_v<Variant>>{});
        if constexpr (IsVariant<M>::value) cmd.subcommand_required = cmd.arg_required_else_help = true;
    } else {
        Arg a = arg_of(f);
        if (global) {
            a.global = true;
            a.display_order = order++;
        }
        cmd.args.push_back(std::move(a));
    }
}

template <class T>
void add_fields(Command& cmd, bool global, std::size_t& order) {
    cmd.args.reserve(cmd.args.size() + std::tuple_size_v<std::remove_cvref_t<decltype(fields_of<T>)>>);
    std::apply([&](const auto&... f) { (add_field(cmd, f, global, order), ...); }, fields_of<T>);
}

template <class T>
Command command_of() {
    Command cmd{std::string{T::cli_command.name}};
    if (!T::cli_command.alias.empty()) cmd.aliases.emplace_back(T::cli_command.alias);
    std::size_t order = 0;
    add_fields<T>(cmd, false, order);
    return cmd;
}

// ---- the read-back ----------------------------------------------------------

template <class T>
std::expected<T, ParseError> read_record(const ArgMatches& m);

template <class Variant, std::size_t I = 0>
std::expected<Variant, ParseError> read_choice(std::string_view name, const ArgMatches& m) {
    if constexpr (I == std::variant_size_v<Variant>) {
        return std::unexpected(unknown_subcommand(name));
    } else {
        using A = std::variant_alternative_t<I, Variant>;
        if (name != A::cli_command.name) return read_choice<Variant, I + 1>(name, m);
        auto value = read_record<A>(m);
        if (!value) return std::unexpected(std::move(value.error()));
        return Variant{std::in_place_index<I>, std::move(*value)};
    }
}

template <class Variant, std::size_t... I>
bool names_choice(std::string_view name, std::index_sequence<I...>) {
    return ((name == std::variant_alternative_t<I, Variant>::cli_command.name) || ...);
}

template <class M>
std::expected<M, ParseError> read_subcommand(const ArgMatches& m) {
    const std::string* name = m.subcommand_name();
    const ArgMatches* sm = m.subcommand_matches();
    if constexpr (IsVariant<M>::value) {
        if (!name || !sm) return std::unexpected(no_subcommand());
        return read_choice<M>(*name, *sm);
    } else {
        // Optional: only a command of the list counts.
        using P = typename M::value_type;
        using Variant = typename Choices<M>::type;
        if (!name || !names_choice<Variant>(*name, std::make_index_sequence<std::variant_size_v<Variant>>{}))
            return M{};
        auto value = read_record<P>(m);
        if (!value) return std::unexpected(std::move(value.error()));
        return M{std::move(*value)};
    }
}

template <arg::Kind K, class Rec, class M>
std::expected<void, ParseError> read_field(const arg::Field<K, Rec, M>& f, const ArgMatches& m, Rec& out) {
    using S = Shape<M>;
    M& slot = out.*(f.member);
    if constexpr (K == arg::Kind::flatten) {
        auto value = read_record<M>(m);
        if (!value) return std::unexpected(std::move(value.error()));
        slot = std::move(*value);
    } else if constexpr (K == arg::Kind::subcommands) {
        auto value = read_subcommand<M>(m);
        if (!value) return std::unexpected(std::move(value.error()));
        slot = std::move(*value);
    } else if constexpr (std::is_same_v<M, bool>) {
        const auto v = m.get_flag(f.id);
        if (!v) return std::unexpected(missing(f.id));
        slot = *v;
    } else if constexpr (S::list) {
        slot = m.get_many<typename S::value>(f.id);
    } else if constexpr (S::optional) {
        if (const auto* v = m.get_one<typename S::value>(f.id)) slot = *v;
    } else {
        const auto* v = m.get_one<M>(f.id);
        if (!v) return std::unexpected(missing(f.id));
        slot = *v;
    }
    return {};
}

template <class T>
std::expected<T, ParseError> read_record(const ArgMatches& m) {
    T out{};
    std::expected<void, ParseError> done;
    // In table order; the first failure stops the walk.
    std::apply([&](const auto&... f) { (void)((done = read_field(f, m, out), done.has_value()) && ...); },
               fields_of<T>);
    if (!done) return std::unexpected(std::move(done.error()));
    return out;
}

}  // namespace record_detail

using record_detail::command_of;
using record_detail::read_record;

}  // namespace tessarin::cli
