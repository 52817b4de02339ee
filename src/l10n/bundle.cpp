#include "src/l10n/bundle.hpp"

namespace tessarin::l10n {

Bundle::Bundle(std::span<const Resource> resources) {
    for (const auto& resource : resources) {
        auto parsed = fluent::parse_resource(resource.source);
        messages_.insert(messages_.end(), std::make_move_iterator(parsed.begin()),
                         std::make_move_iterator(parsed.end()));
    }
    index_.reserve(messages_.size());
    for (const auto& m : messages_) index_.try_emplace(m.id, &m.value);
}

const fluent::Pattern* Bundle::find(std::string_view id) const {
    const auto it = index_.find(id);
    return it == index_.end() ? nullptr : it->second;
}

const Bundle& bundle() {
    static const Bundle instance(builtin_resources());
    return instance;
}

}  // namespace tessarin::l10n
