#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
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

/// A line of the catalogue where a message may start (`fluent::message_starts`):
/// in resource `resource` at byte `offset`, its id the next `id_size` bytes.
struct MessageIndexRow {
    std::uint32_t resource = 0;
    std::uint32_t offset = 0;
    std::uint32_t id_size = 0;
};

constexpr std::string_view message_row_id(std::span<const Resource> resources, const MessageIndexRow& row) {
    return resources[row.resource].source.substr(row.offset, row.id_size);
}

/// The number of lines of `resources` where a message may start.
constexpr std::size_t message_start_count(std::span<const Resource> resources) {
    std::size_t count = 0;
    for (const Resource& r : resources)
        fluent::for_each_message_start(r.source, [&](std::string_view, std::size_t) { ++count; });
    return count;
}

/// Those lines sorted by id, the lines of one id in catalogue order (its
/// first definition first). `rows` holds `message_start_count` rows.
template <class Rows>
constexpr void fill_message_index(std::span<const Resource> resources, Rows& rows) {
    std::size_t n = 0;
    for (std::size_t r = 0; r < resources.size(); ++r) {
        fluent::for_each_message_start(resources[r].source, [&](std::string_view id, std::size_t offset) {
            rows[n++] = {static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(offset),
                         static_cast<std::uint32_t>(id.size())};
        });
    }
    std::sort(rows.begin(), rows.end(), [&](const MessageIndexRow& a, const MessageIndexRow& b) {
        const std::string_view x = message_row_id(resources, a);
        const std::string_view y = message_row_id(resources, b);
        if (x != y) return x < y;
        return a.resource != b.resource ? a.resource < b.resource : a.offset < b.offset;
    });
}

/// The index of the built-in resources, made when the program is compiled.
std::span<const MessageIndexRow> builtin_message_index();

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
    /// With the index of `resources` as `fill_message_index` makes it, which
    /// must outlive the bundle too.
    Bundle(std::span<const Resource> resources, std::span<const MessageIndexRow> index);

    /// The message's value, or null when the bundle has no such message.
    const fluent::Pattern* find(std::string_view id) const;

    /// The number of messages; parses every one.
    std::size_t size() const;

private:
    /// The value of the first definition that parses among the rows of one id
    /// from `first` on, once it has been looked for.
    struct Entry {
        std::atomic<bool> parsed{false};
        std::optional<fluent::Pattern> value;
    };

    std::string_view id_of(std::size_t row) const { return message_row_id(resources_, rows_[row]); }
    const fluent::Pattern* value_of(std::size_t first) const;

    std::vector<Resource> resources_;
    std::vector<MessageIndexRow> owned_;
    std::span<const MessageIndexRow> rows_;
    std::unique_ptr<Entry[]> entries_;  // by row; an id's first row holds its value
    mutable std::mutex parsing_;
};

/// The process's bundle of the built-in catalogue, built on first use (a
/// thread that needs it meanwhile waits) and then only read.
const Bundle& bundle();

}  // namespace tessarin::l10n
