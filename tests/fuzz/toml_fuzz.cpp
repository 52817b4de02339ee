// The TOML reader on arbitrary bytes: whatever parses must be written back
// byte for byte, and every edited document must read back.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/toml_document.hpp"

using tessarin::platform::TomlDocument;
using tessarin::platform::TomlEdits;
using tessarin::platform::TomlPath;
using tessarin::platform::TomlValue;

namespace {

void must_read_back(const TomlDocument& doc) {
    const std::string text = doc.to_string();
    auto again = TomlDocument::parse(text);
    if (!again || again->to_string() != text) __builtin_trap();
}

// Every edit computed on a document applies, and what it gives reads back.
void must_apply(TomlDocument& doc, const std::optional<TomlEdits>& edits) {
    if (!edits || !doc.apply(*edits)) __builtin_trap();
    must_read_back(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto doc = TomlDocument::parse(text);
    if (!doc) {
        if (doc.error().offset > size) __builtin_trap();
        return 0;
    }
    if (doc->to_string() != text) __builtin_trap();

    must_apply(*doc, doc->set_value({"fuzz_key"}, TomlValue::string("v\n\"\x01")));
    // Edits in a table of each kind: header, implicit or dotted, and the first
    // element of an array of tables (new tables must stay with that element).
    std::vector<std::pair<std::string, std::optional<std::size_t>>> places;  // copies: the document changes
    bool table_done = false, array_done = false;
    for (const auto& entry : doc->root().entries()) {
        if (!entry.table() && entry.array_of_tables() && !array_done && entry.array_of_tables()->size() > 0) {
            places.emplace_back(entry.key(), 0);
            array_done = true;
        } else if (entry.table() && !table_done) {
            places.emplace_back(entry.key(), std::nullopt);
            table_done = true;
        }
    }
    for (const auto& [key, element] : places) {
        const auto in = [&](std::initializer_list<std::string_view> rest) {
            TomlPath path = {{key, element.value_or(0)}};
            for (const auto part : rest) path.emplace_back(part);
            return path;
        };
        must_apply(*doc, doc->set_value(in({"fuzz_inner"}), TomlValue::integer(1)));
        must_apply(*doc, doc->insert_table(in({"fuzz_sub"})));
        must_apply(*doc, doc->set_value(in({"fuzz_sub", "k"}), TomlValue::boolean(true)));
        must_apply(*doc,
                   doc->set_value(in({"fuzz_implicit", "deeper", "k"}), TomlValue::array({TomlValue::floating(0.5)})));
    }
    if (!doc->root().empty()) {
        const std::string first = doc->root().entries()[0].key();
        must_apply(*doc, doc->remove({first}));
    }
    return 0;
}
