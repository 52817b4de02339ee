// The comment-keeping JSON editor on arbitrary bytes: whatever parses must be
// written back byte for byte, and every edit must apply (leave a text that
// parses), hold the edit, and keep the other members' values.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "corvu/jsonc_document.hpp"

using corvu::JsoncDocument;
using tessarin::protocol::JsonValue;

namespace {

void must_hold(bool condition) {
    if (!condition) __builtin_trap();
}

/// The root's values but the member `name`, as JSON text (empty when unreadable).
std::string values_without(const JsoncDocument& doc, const std::string& name) {
    auto value = doc.to_json(*doc.root());
    if (!value) return {};
    value->erase(name);
    return value->dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto doc = JsoncDocument::parse(text);
    if (!doc) return 0;
    must_hold(doc->text() == text);
    if (!doc->root()) {
        must_hold(doc->apply(doc->set_root(JsonValue::object())).has_value());
        must_hold(doc->root() && doc->root()->is_object());
    }
    if (!doc->root()->is_object()) return 0;
    const JsonValue entry = {{"url", "u\n\"\x01"}, {"args", JsonValue::array({"a", 1})}};

    const std::string others = values_without(*doc, "fuzz");
    must_hold(doc->apply(doc->append(*doc->root(), "fuzz", entry)).has_value());
    must_hold(JsoncDocument::parse(doc->text()).has_value());
    if (!doc->root()->find("fuzz")) __builtin_trap();
    must_hold(values_without(*doc, "fuzz") == others || others.empty());

    must_hold(doc->apply(doc->replace(doc->root()->members.front().value, entry)).has_value());
    const std::string first = doc->root()->members.front().name;
    const auto replaced = doc->to_json(doc->root()->members.front().value);
    must_hold(replaced && *replaced == entry);

    const std::string rest = values_without(*doc, first);
    const std::size_t count = doc->root()->members.size();
    const auto removal = doc->remove(*doc->root(), first);
    must_hold(removal && doc->apply(*removal).has_value());
    must_hold(doc->root()->members.size() == count - 1);
    must_hold(values_without(*doc, first) == rest || rest.empty() || doc->root()->find(first));
    return 0;
}
