/*
 * Checks how translation tables are parsed, searched and shared between threads. Hand-written JSON
 * goes through load_translations, and the resulting table is passed by pointer to the lookups. The
 * embedded files are checked as raw JSON and through the per-language accessors, which load their
 * tables on first use and keep them for the process. A failed lookup gives nullopt or a null
 * pointer, which callers take as the sign to use the English text.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "assist/catalog_data.hpp"
#include "assist/translations.hpp"
#include "protocol/json_value.hpp"

namespace tessarin::assist {
namespace {

TEST(LoadTranslations, AcceptsWellFormedTablesAndEmptiesBrokenOnes) {
    struct Case {
        const char* json;
        std::size_t entries;  // 0 also for every broken table
    };
    // One bad entry empties the whole table: with a good "a" and a "b" lacking source the size is
    // 0, not 1. Text is optional, so the third row counts both entries.
    const Case cases[] = {
        {"{}", 0},
        {"  {\"a\": {\"source\": \"0123456789abcdef\", \"text\": \"hola\"}}\n", 1},
        {"{\"a\": {\"text\": \"x\", \"source\": \"s\"}, \"b\": {\"source\": \"s\"}}", 2},  // any member order
        {"{\"a\": {\"source\": \"s\"}} x", 0},                                             // text after the value
        {"[]", 0},
        {"\"text\"", 0},
        {"{\"a\": \"x\"}", 0},                                          // entry not an object
        {"{\"a\": {\"source\": \"s\"}, \"b\": {\"text\": \"x\"}}", 0},  // one entry without source
        {"{\"a\": {\"source\": \"s\", \"source\": \"t\"}}", 0},         // source twice
        {"{\"a\": {\"source\": \"s\", \"text\": 3}}", 0},               // a number as a text
        {"{\"a\": {\"source\": 1}}", 0},
        {"{\"a\": {\"source\": \"s\"},}", 0},  // trailing comma
        {"{\"a\": ", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load_translations(c.json).size(), c.entries) << c.json;
    }
}

TEST(TranslatedText, MatchesKeysAndFieldsExactlyAndIgnoresTheFingerprint) {
    // The two source values are made up and match no English text, so a lookup that compared
    // fingerprints would find nothing here.
    const TranslationTable table = load_translations(R"({
  "completion.constant": {"source": "ffffffffffffffff", "detail": "constante"},
  "fn.abs": {"source": "0000000000000000", "summary": "Valor absoluto.", "variant.0.about": "Forma {{x}}"}
})");
    // An assertion, because every lookup below would fail for the wrong reason if the table had
    // been emptied.
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(translated_text(&table, "completion.constant", "detail"), "constante");
    EXPECT_EQ(translated_text(&table, "completion.constant", "docs"), std::nullopt);
    EXPECT_EQ(translated_text(&table, "Completion.constant", "detail"), std::nullopt);
    EXPECT_EQ(translated_text(&table, "completion.constant", "Detail"), std::nullopt);
    EXPECT_EQ(translated_text(&table, "fn.abs", "variant.0.about"), "Forma {{x}}");  // placeholders kept
    // The fingerprint is kept apart from the translated fields, so it can't be fetched as if it
    // were a text.
    EXPECT_EQ(translated_text(&table, "fn.abs", "source"), std::nullopt);
    const TranslationEntry* entry = find_translation(&table, "fn.abs");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->source, "0000000000000000");
    // A prefix of a key is no match.
    EXPECT_EQ(find_translation(&table, "fn.ab"), nullptr);
    EXPECT_EQ(find_translation(nullptr, "fn.abs"), nullptr);
    EXPECT_EQ(translated_text(nullptr, "fn.abs", "summary"), std::nullopt);
}

TEST(EmbeddedTranslations, AreValidEmptyTablesSoEveryLanguageFallsBackToEnglish) {
    for (const char* path :
         {"translations/lint.es.json", "translations/lint.ja.json", "translations/lint.zh.json",
          "translations/catalog.es.json", "translations/catalog.ja.json", "translations/catalog.zh.json"}) {
        // Parsed directly because load_translations gives the same empty table for "{}" and for
        // broken JSON.
        const std::string_view text = embedded_file(path);
        auto value = protocol::parse_json_text(text);
        ASSERT_TRUE(value.has_value()) << path;
        EXPECT_TRUE(value->is_object()) << path;
    }
    for (Language language : {Language::English, Language::Spanish, Language::Japanese, Language::Chinese}) {
        EXPECT_EQ(translation_table(language), nullptr);
        EXPECT_EQ(lint_text(language, "completion.constant", "detail"), std::nullopt);
    }
    // A number cast to the enum must get a null table too, not an index out of range.
    EXPECT_EQ(translation_table(static_cast<Language>(9)), nullptr);
}

TEST(EmbeddedTranslations, ConcurrentFirstUsersShareOneTable) {
    std::vector<std::thread> threads;
    // Sized before any thread starts, so no element moves and each thread writes only its own.
    std::vector<std::optional<std::string_view>> seen(8);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value since the loop goes on changing it; the vector is shared
        // by reference.
        threads.emplace_back([&, i] { seen[i] = lint_text(Language::Japanese, "fix.use", "title"); });
    }
    // Joining comes before the reads below, which would otherwise race with the writes.
    for (auto& t : threads) t.join();
    for (const auto& s : seen) EXPECT_EQ(s, std::nullopt);
    EXPECT_TRUE(translation_table_loaded(TranslationFamily::Lint, Language::Japanese));
}

}  // namespace
}  // namespace tessarin::assist
