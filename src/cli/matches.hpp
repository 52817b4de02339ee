#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessarin::cli {

/// Where a stored value came from.
enum class ValueSource : std::uint8_t { default_value, environment, command_line };

/// What the parse stored for one argument id.
struct MatchedArg {
    ValueSource source = ValueSource::default_value;
    /// The typed values, in the order given.
    std::vector<std::any> values;
    /// The words they were read from (a delimited word gives one per item).
    std::vector<std::string> raw;
};

/// The parse result of one command level: the stored arguments and, when a
/// subcommand was chosen, its name (the command's own name, never an alias)
/// with its own result.
class ArgMatches {
public:
    ArgMatches() = default;
    ArgMatches(const ArgMatches& other);
    ArgMatches& operator=(const ArgMatches& other);
    ArgMatches(ArgMatches&&) noexcept = default;
    ArgMatches& operator=(ArgMatches&&) noexcept = default;

    bool contains(std::string_view id) const { return find(id) != nullptr; }
    const MatchedArg* find(std::string_view id) const;
    std::optional<ValueSource> source(std::string_view id) const;

    /// The first value of `id` as `T`; null when nothing is stored. A value of
    /// another type is a fault of the definition (std::logic_error).
    template <class T>
    const T* get_one(std::string_view id) const;
    /// Every value of `id` as `T`, in order; empty when nothing is stored.
    template <class T>
    std::vector<T> get_many(std::string_view id) const;
    /// The stored boolean of a flag; none when the id holds nothing.
    std::optional<bool> get_flag(std::string_view id) const;

    const std::string* subcommand_name() const;
    const ArgMatches* subcommand_matches() const;

    /// Ids in the order they were first stored.
    const std::vector<std::pair<std::string, MatchedArg>>& args() const { return args_; }

    // Used by the parser.
    MatchedArg* find_mut(std::string_view id);
    MatchedArg& insert(std::string id, ValueSource source);
    void remove(std::string_view id);
    void set_subcommand(std::string name, ArgMatches matches);
    ArgMatches* subcommand_matches_mut();

private:
    std::vector<std::pair<std::string, MatchedArg>> args_;
    std::optional<std::string> sub_name_;
    std::unique_ptr<ArgMatches> sub_;
};

template <class T>
const T* ArgMatches::get_one(std::string_view id) const {
    const MatchedArg* m = find(id);
    if (!m || m->values.empty()) return nullptr;
    const T* v = std::any_cast<T>(&m->values.front());
    if (!v) throw std::logic_error("argument '" + std::string{id} + "' holds another type");
    return v;
}

template <class T>
std::vector<T> ArgMatches::get_many(std::string_view id) const {
    std::vector<T> out;
    const MatchedArg* m = find(id);
    if (!m) return out;
    for (const auto& value : m->values) {
        const T* v = std::any_cast<T>(&value);
        if (!v) throw std::logic_error("argument '" + std::string{id} + "' holds another type");
        out.push_back(*v);
    }
    return out;
}

}  // namespace tessarin::cli
