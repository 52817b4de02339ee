#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "l10n/fluent.hpp"

namespace tessarin::l10n {

/// One resource of the catalogue: a name that labels it and its Fluent source.
struct Resource {
    std::string_view name;
    std::string_view source;
};

/// The nine resources compiled into the program, in catalogue order.
std::span<const Resource> builtin_resources();

/// The messages of a set of resources under their ids. Entries that do not
/// parse are skipped; of an id defined twice the first definition counts.
///
/// A message is parsed when it is first looked up: a run shows a few dozen of
/// the catalogue's hundreds, and parsing them all would cost every start.
/// Lookups from several threads are safe.
class Bundle {
public:
    /// Sources must outlive the bundle (ids point into them).
    explicit Bundle(std::span<const Resource> resources);

    /// The message's value, or null when the bundle has no such message.
    const fluent::Pattern* find(std::string_view id) const;

    /// The number of messages; parses every one.
    std::size_t size() const;

private:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    /// A line where a message of `id` may start, and the next one of the same id.
    struct Definition {
        std::string_view source;
        std::size_t offset;
        std::string_view id;
        std::size_t next;
    };

    /// One id: its first definition, and the value of the first that parses
    /// once it has been looked for.
    struct Entry {
        std::size_t first = none;
        std::atomic<bool> parsed{false};
        std::optional<fluent::Pattern> value;
    };

    const fluent::Pattern* value_of(Entry& entry) const;

    std::vector<Definition> definitions_;
    std::deque<Entry> entries_;  // never moved: atomic
    std::unordered_map<std::string_view, Entry*> index_;
    mutable std::mutex parsing_;
};

/// The process's bundle of the built-in catalogue, built on first use (a
/// thread that needs it meanwhile waits) and then only read.
const Bundle& bundle();

}  // namespace tessarin::l10n
