/*
 * Stores and looks up the parse result of one command level, with the chosen subcommand's result
 * owned as a nested object. Entries sit in a vector in the order stored, and lookups scan it.
 * insert() removes an older entry first, which keeps ids unique.
 */
#include "src/cli/matches.hpp"

#include <algorithm>

namespace tessarin::cli {

// The nested result is held by unique_ptr, so a copy must clone the whole chain of subcommands.
ArgMatches::ArgMatches(const ArgMatches& other)
    : args_(other.args_),
      sub_name_(other.sub_name_),
      sub_(other.sub_ ? std::make_unique<ArgMatches>(*other.sub_) : nullptr) {}

ArgMatches& ArgMatches::operator=(const ArgMatches& other) {
    if (this != &other) {
        // Copying first means that a throwing copy leaves this object unchanged.
        ArgMatches copy(other);
        *this = std::move(copy);
    }
    return *this;
}

const MatchedArg* ArgMatches::find(std::string_view id) const {
    for (const auto& [k, v] : args_)
        if (k == id) return &v;
    return nullptr;
}

MatchedArg* ArgMatches::find_mut(std::string_view id) {
    for (auto& [k, v] : args_)
        if (k == id) return &v;
    return nullptr;
}

std::optional<ValueSource> ArgMatches::source(std::string_view id) const {
    const MatchedArg* m = find(id);
    if (!m) return std::nullopt;
    return m->source;
}

std::optional<bool> ArgMatches::get_flag(std::string_view id) const {
    const bool* b = get_one<bool>(id);
    if (!b) return std::nullopt;
    return *b;
}

const std::string* ArgMatches::subcommand_name() const { return sub_name_ ? &*sub_name_ : nullptr; }

const ArgMatches* ArgMatches::subcommand_matches() const { return sub_.get(); }
ArgMatches* ArgMatches::subcommand_matches_mut() { return sub_.get(); }

// A replaced id moves to the end. The returned reference holds until the next insert or remove.
MatchedArg& ArgMatches::insert(std::string id, ValueSource source) {
    remove(id);
    args_.emplace_back(std::move(id), MatchedArg{});
    args_.back().second.source = source;
    return args_.back().second;
}

void ArgMatches::remove(std::string_view id) {
    std::erase_if(args_, [id](const auto& entry) { return entry.first == id; });
}

void ArgMatches::set_subcommand(std::string name, ArgMatches matches) {
    sub_name_ = std::move(name);
    sub_ = std::make_unique<ArgMatches>(std::move(matches));
}

}  // namespace tessarin::cli
