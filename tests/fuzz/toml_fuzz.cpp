// The TOML reader on arbitrary bytes: whatever parses must be written back
// byte for byte, and every edited document must read back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/toml_document.hpp"

using tessarin::platform::TomlDocument;
using tessarin::platform::TomlTable;
using tessarin::platform::TomlTableStyle;
using tessarin::platform::TomlValue;

namespace {

void must_read_back(const TomlDocument& doc) {
    const std::string text = doc.to_string();
    auto again = TomlDocument::parse(text);
    if (!again || again->to_string() != text) __builtin_trap();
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

    doc->root().set_value("fuzz_key", TomlValue::string("v\n\"\x01"));
    must_read_back(*doc);
    // Edits in a table of each kind: header, implicit or dotted, and the first
    // element of an array of tables (new tables must stay with that element).
    bool table_done = false, array_done = false;
    for (auto& entry : doc->root().entries()) {
        TomlTable* table = entry.table();
        if (!table && entry.array_of_tables() && !array_done && entry.array_of_tables()->size() > 0) {
            table = &entry.array_of_tables()->tables()[0];
            array_done = true;
        } else if (table && !table_done) {
            table_done = true;
        } else {
            continue;
        }
        table->set_value("fuzz_inner", TomlValue::integer(1));
        table->insert_table("fuzz_sub", TomlTableStyle::Header).set_value("k", TomlValue::boolean(true));
        table->insert_table("fuzz_implicit", TomlTableStyle::Implicit)
            .insert_table("deeper", TomlTableStyle::Implicit)
            .set_value("k", TomlValue::array({TomlValue::floating(0.5)}));
        must_read_back(*doc);
    }
    if (!doc->root().empty()) {
        const std::string first = doc->root().entries()[0].key();
        doc->root().remove(first);
        must_read_back(*doc);
    }
    return 0;
}
