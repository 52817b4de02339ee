/*
 * Records where each message id starts and leaves parsing to the first lookup that needs it.
 * Lookups go through value_of, which parses an entry once and keeps the result.
 */
#include "src/l10n/bundle.hpp"

namespace tessarin::l10n {

Bundle::Bundle(std::span<const Resource> resources) {
    for (const auto& resource : resources) {
        for (const auto& start : fluent::message_starts(resource.source)) {
            auto& entry = index_[start.id];
            // A repeated id adds its offset to the existing entry, so definitions stay in resource
            // order.
            if (entry == nullptr) entry = &entries_.emplace_back();
            entry->definitions.emplace_back(resource.source, start.offset);
        }
    }
}

const fluent::Pattern* Bundle::value_of(Entry& entry) const {
    // Concurrent lookups share one parse; a definition that does not parse gives way to the next.
    std::call_once(entry.parsed, [&entry] {
        for (const auto& [source, offset] : entry.definitions) {
            if (auto message = fluent::parse_message_at(source, offset)) {
                entry.value = std::move(message->value);
                return;
            }
        }
    });
    return entry.value ? &*entry.value : nullptr;
}

const fluent::Pattern* Bundle::find(std::string_view id) const {
    const auto it = index_.find(id);
    return it == index_.end() ? nullptr : value_of(*it->second);
}

std::size_t Bundle::size() const {
    std::size_t count = 0;
    // Counting parses every entry not parsed yet.
    for (const auto& [id, entry] : index_) count += value_of(*entry) != nullptr ? 1 : 0;
    return count;
}

const Bundle& bundle() {
    static const Bundle instance(builtin_resources());
    return instance;
}

}  // namespace tessarin::l10n
