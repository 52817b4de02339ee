/*
 * Parses the embedded JSON translations on demand and answers look-ups in them. A language and
 * family select a slot, whose table is filled once, on the first request, and only read
 * afterwards. Look-ups then go by key to an entry and by field to its text, and each step that
 * finds nothing yields null or none, so that the caller can use English. Parsing is all or
 * nothing: one bad entry empties the whole table.
 */
#include "assist/translations.hpp"

#include <array>
#include <atomic>
#include <mutex>

#include "assist/catalog_data.hpp"
#include "protocol/json_reader.hpp"

namespace tessarin::assist {

namespace {

using protocol::JsonReader;

// Walks the members of the object the reader stands on, calling
// `member(key, reader)` with the reader on the member's value. False on any
// syntax error or when `member` refuses.
template <class F>
bool read_object(JsonReader& r, F&& member) {
    if (r.peek_ws() != '{') return false;
    std::string scratch;
    const auto walked = protocol::walk_object(r, scratch, [&](std::string_view key, JsonReader& in) {
        // An owned copy, so that the callbacks can move the key into their maps.
        std::string name(key);
        if (auto colon = in.read_colon(); !colon) return colon;
        // A refusal has to become an error here, as that is what ends the walk and makes the
        // result false.
        if (!member(std::move(name), in)) return protocol::JsonResult<void>(std::unexpected(protocol::walk_stop()));
        return protocol::JsonResult<void>();
    });
    return walked.has_value();
}

bool read_text(JsonReader& r, std::string& out) {
    if (r.peek_ws() != '"') return false;
    std::string scratch;
    auto text = r.read_string(scratch);
    if (!text) return false;
    out.assign(*text);
    return true;
}

// "source" goes into its own field and never into texts, so translated_text cannot return it. It
// must occur exactly once; another key met twice keeps its later text.
bool read_entry(JsonReader& r, TranslationEntry& entry) {
    bool has_source = false;
    const bool ok = read_object(r, [&](std::string key, JsonReader& in) {
        if (key == "source") {
            if (has_source) return false;
            has_source = true;
            return read_text(in, entry.source);
        }
        std::string text;
        if (!read_text(in, text)) return false;
        entry.texts.insert_or_assign(std::move(key), std::move(text));
        return true;
    });
    return ok && has_source;
}

constexpr std::size_t kLanguages = 3;  // the translated ones: Spanish, Japanese, Chinese

// `once` guards the single filling of `table`; `loaded` lets other threads ask about it without
// triggering or waiting for a parse.
struct Slot {
    std::once_flag once;
    std::atomic<bool> loaded{false};
    TranslationTable table;
};

// Rows follow TranslationFamily and columns follow slot_index; a path out of place would serve the
// wrong language or family.
constexpr std::array<std::array<std::string_view, kLanguages>, 2> kTablePaths{{
    {"translations/lint.es.json", "translations/lint.ja.json", "translations/lint.zh.json"},
    {"translations/catalog.es.json", "translations/catalog.ja.json", "translations/catalog.zh.json"},
}};

std::array<std::array<Slot, kLanguages>, 2>& slots() {
    static std::array<std::array<Slot, kLanguages>, 2> all;
    return all;
}

// The slot index of a translated language, or none for English and values
// outside the enumeration.
std::optional<std::size_t> slot_index(Language language) {
    // Spanish, value 1, gives index 0 and Chinese, value 3, gives 2; 0 and 4 give none.
    const auto v = static_cast<std::uint8_t>(language);
    if (v < 1 || v > kLanguages) return std::nullopt;
    return v - 1;
}

const TranslationTable* loaded_table(TranslationFamily family, Language language) {
    const auto index = slot_index(language);
    if (!index) return nullptr;
    const auto f = static_cast<std::size_t>(family);
    Slot& slot = slots()[f][*index];
    // Threads arriving during the parse wait for it, then read without a lock, since nothing
    // writes the table again. A malformed file counts as done and is not parsed again, but an
    // exception leaves the flag unset, so the next call retries.
    std::call_once(slot.once, [&] {
        slot.table = load_translations(embedded_file(kTablePaths[f][*index]));
        // Stored after the table is complete; the release pairs with the acquire in
        // translation_table_loaded.
        slot.loaded.store(true, std::memory_order_release);
    });
    return &slot.table;
}

}  // namespace

TranslationTable load_translations(std::string_view json) {
    TranslationTable table;
    JsonReader r = JsonReader::from_bytes(json);
    const bool ok = read_object(r, [&](std::string key, JsonReader& in) {
        TranslationEntry entry;
        if (!read_entry(in, entry)) return false;
        table.insert_or_assign(std::move(key), std::move(entry));
        return true;
    });
    // Text left over after the closing brace also discards everything read.
    if (!ok || !r.end()) return {};
    return table;
}

const TranslationEntry* find_translation(const TranslationTable* table, std::string_view key) {
    if (table == nullptr || table->empty()) return nullptr;
    const auto it = table->find(key);
    return it == table->end() ? nullptr : &it->second;
}

std::optional<std::string_view> translated_text(const TranslationTable* table, std::string_view key,
                                                std::string_view field) {
    const TranslationEntry* entry = find_translation(table, key);
    if (entry == nullptr) return std::nullopt;
    const auto it = entry->texts.find(field);
    if (it == entry->texts.end()) return std::nullopt;
    // The view points into the table's own string and is valid only while that entry stays
    // unchanged.
    return std::string_view(it->second);
}

std::optional<std::string_view> lint_text(Language language, std::string_view key, std::string_view field) {
    return translated_text(loaded_table(TranslationFamily::Lint, language), key, field);
}

const TranslationTable* translation_table(Language language) {
    const TranslationTable* table = loaded_table(TranslationFamily::Catalog, language);
    // A malformed file ends up as an empty table, so it too is reported as null here.
    return table != nullptr && !table->empty() ? table : nullptr;
}

bool translation_table_loaded(TranslationFamily family, Language language) {
    const auto index = slot_index(language);
    if (!index) return false;
    // Asking never starts a parse, and true says only that one has finished, even if its table
    // came out empty.
    return slots()[static_cast<std::size_t>(family)][*index].loaded.load(std::memory_order_acquire);
}

}  // namespace tessarin::assist
