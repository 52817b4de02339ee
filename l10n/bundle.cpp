#include "l10n/bundle.hpp"

namespace tessarin::l10n {

Bundle::Bundle(std::span<const Resource> resources) {
    for (const auto& resource : resources) {
        for (const auto& start : fluent::message_starts(resource.source))
            definitions_.push_back({resource.source, start.offset, start.id, none});
    }
    index_.reserve(definitions_.size());
    // Each id's definitions are chained in catalogue order from its entry:
    // walking backwards, every definition goes in front of the later ones.
    for (std::size_t i = definitions_.size(); i-- > 0;) {
        auto& entry = index_[definitions_[i].id];
        if (entry == nullptr) entry = &entries_.emplace_back();
        definitions_[i].next = entry->first;
        entry->first = i;
    }
}

const fluent::Pattern* Bundle::value_of(Entry& entry) const {
    if (!entry.parsed.load(std::memory_order_acquire)) {
        const std::lock_guard lock(parsing_);
        if (!entry.parsed.load(std::memory_order_relaxed)) {
            for (std::size_t i = entry.first; i != none; i = definitions_[i].next) {
                if (auto message = fluent::parse_message_at(definitions_[i].source, definitions_[i].offset)) {
                    entry.value = std::move(message->value);
                    break;
                }
            }
            entry.parsed.store(true, std::memory_order_release);
        }
    }
    return entry.value ? &*entry.value : nullptr;
}

const fluent::Pattern* Bundle::find(std::string_view id) const {
    const auto it = index_.find(id);
    return it == index_.end() ? nullptr : value_of(*it->second);
}

std::size_t Bundle::size() const {
    std::size_t count = 0;
    for (const auto& [id, entry] : index_) count += value_of(*entry) != nullptr ? 1 : 0;
    return count;
}

// Never destroyed: nothing needs its memory back at exit, and texts may still
// be rendered on other threads then.
const Bundle& bundle() {
    static const Bundle& instance = *new Bundle(builtin_resources());
    return instance;
}

}  // namespace tessarin::l10n
