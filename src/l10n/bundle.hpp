#pragma once

#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "src/l10n/fluent.hpp"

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
class Bundle {
public:
    /// Sources must outlive the bundle (ids point into them).
    explicit Bundle(std::span<const Resource> resources);

    /// The message's value, or null when the bundle has no such message.
    const fluent::Pattern* find(std::string_view id) const;

    std::size_t size() const noexcept { return index_.size(); }

private:
    std::vector<fluent::Message> messages_;
    std::unordered_map<std::string_view, const fluent::Pattern*> index_;
};

/// The process's bundle of the built-in catalogue, built on first use (a
/// thread that needs it meanwhile waits) and then only read.
const Bundle& bundle();

}  // namespace tessarin::l10n
