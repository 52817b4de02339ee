/*
 * Deep copying, deep comparison and text access for a value held as a kind tag plus a variant;
 * cloning and equality recurse through wrappers, sequences and maps.
 */
#include "protocol/content.hpp"

namespace tessarin::protocol {

// The view points into this object when the text is owned, so it must not outlive it. Throws
// std::bad_variant_access if neither text form is held.
std::string_view Content::as_text() const {
    if (const auto* s = std::get_if<std::string>(&v_)) return *s;
    return std::get<std::string_view>(v_);
}

// Owned text is moved out while the kind stays as it was; borrowed text is copied.
std::string Content::take_text() {
    if (auto* s = std::get_if<std::string>(&v_)) return std::move(*s);
    return std::string(std::get<std::string_view>(v_));
}

Content Content::clone() const {
    switch (kind_) {
        case Kind::some:
        case Kind::newtype:
            return Content(kind_, std::make_unique<Content>(inner().clone()));
        case Kind::seq: {
            Seq items;
            items.reserve(as_seq().size());
            for (const auto& c : as_seq()) items.push_back(c.clone());
            return seq(std::move(items));
        }
        case Kind::map: {
            Map pairs;
            pairs.reserve(as_map().size());
            for (const auto& [k, v] : as_map()) pairs.emplace_back(k.clone(), v.clone());
            return map(std::move(pairs));
        }
        default:
            break;
    }
    Content out;
    // Copied separately because several kinds share one storage type.
    out.kind_ = kind_;
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            // The visitor is instantiated for each alternative, and copying a unique_ptr would not
            // compile.
            if constexpr (!std::is_same_v<V, Seq> && !std::is_same_v<V, Map> &&
                          !std::is_same_v<V, std::unique_ptr<Content>>) {
                out.v_ = v;
            }
        },
        v_);
    return out;
}

bool operator==(const Content& a, const Content& b) {
    // Owned and borrowed text differ here, even with equal characters.
    if (a.kind_ != b.kind_) return false;
    using K = Content::Kind;
    switch (a.kind_) {
        case K::some:
        case K::newtype:
            // Compares the wrapped values, since unique_ptr equality would compare addresses.
            return a.inner() == b.inner();
        case K::seq:
            return a.as_seq() == b.as_seq();
        case K::map:
            return a.as_map() == b.as_map();
        case K::string:
        case K::str:
        case K::byte_buf:
        case K::bytes:
            return a.as_text() == b.as_text();
        default:
            return a.v_ == b.v_;
    }
}

}  // namespace tessarin::protocol
