/*
 * Finds messages by id through a sorted row index and parses each when it is first looked up.
 * `find` locates the first row of an id and hands it to `value_of`, which parses under a mutex and
 * keeps the outcome in that row's entry. Later lookups read the entry without locking.
 */
#include "l10n/bundle.hpp"

namespace tessarin::l10n {

// `owned_` gets its full size up front because `fill_message_index` assigns rows by position and
// does not grow it.
Bundle::Bundle(std::span<const Resource> resources)
    : resources_(resources.begin(), resources.end()), owned_(message_start_count(resources)) {
    fill_message_index(resources, owned_);
    rows_ = owned_;
    entries_ = std::make_unique<Entry[]>(rows_.size());
}

Bundle::Bundle(std::span<const Resource> resources, std::span<const MessageIndexRow> index)
    : resources_(resources.begin(), resources.end()), rows_(index), entries_(std::make_unique<Entry[]>(index.size())) {}

const fluent::Pattern* Bundle::value_of(std::size_t first) const {
    Entry& entry = entries_[first];
    if (!entry.parsed.load(std::memory_order_acquire)) {
        const std::lock_guard lock(parsing_);
        // Checked again under the lock, since another thread may have parsed the entry while this
        // one waited.
        if (!entry.parsed.load(std::memory_order_relaxed)) {
            const std::string_view id = id_of(first);
            for (std::size_t i = first; i < rows_.size() && id_of(i) == id; ++i) {
                const MessageIndexRow& row = rows_[i];
                if (auto message = fluent::parse_message_at(resources_[row.resource].source, row.offset)) {
                    entry.value = std::move(message->value);
                    break;
                }
            }
            // Set even when no row parsed, so a broken id is not tried again. The release store
            // comes after `value` is written, so a reader that sees true also sees the value.
            entry.parsed.store(true, std::memory_order_release);
        }
    }
    return entry.value ? &*entry.value : nullptr;
}

const fluent::Pattern* Bundle::find(std::string_view id) const {
    const auto it = std::lower_bound(
        rows_.begin(), rows_.end(), id,
        [&](const MessageIndexRow& row, std::string_view v) { return message_row_id(resources_, row) < v; });
    // `lower_bound` stops at the first row of equal ids, which is the row `value_of` needs.
    if (it == rows_.end() || message_row_id(resources_, *it) != id) return nullptr;
    return value_of(static_cast<std::size_t>(it - rows_.begin()));
}

std::size_t Bundle::size() const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (i > 0 && id_of(i) == id_of(i - 1)) continue;
        count += value_of(i) != nullptr ? 1 : 0;
    }
    return count;
}

// Never destroyed: nothing needs its memory back at exit, and texts may still
// be rendered on other threads then.
const Bundle& bundle() {
    static const Bundle& instance = *new Bundle(builtin_resources(), builtin_message_index());
    return instance;
}

}  // namespace tessarin::l10n
