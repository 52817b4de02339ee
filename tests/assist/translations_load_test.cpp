// Its own executable: it watches which tables a fresh process parses.
#include <gtest/gtest.h>

#include "assist/catalog.hpp"
#include "assist/translations.hpp"

namespace tessarin::assist {
namespace {

// Scans both families in the three languages that have tables; English is left out because it has
// none.
bool any_loaded() {
    for (auto family : {TranslationFamily::Lint, TranslationFamily::Catalog}) {
        for (auto language : {Language::Spanish, Language::Japanese, Language::Chinese}) {
            if (translation_table_loaded(family, language)) return true;
        }
    }
    return false;
}

TEST(TranslationLoading, ParsesOnlyTheTablesAskedFor) {
    // This block must run first: loading lasts for the process, so any earlier request would spoil
    // the check that nothing is loaded yet.
    EXPECT_EQ(lint_text(Language::English, "completion.constant", "detail"), std::nullopt);
    EXPECT_EQ(translation_table(Language::English), nullptr);
    EXPECT_FALSE(function_catalog().empty());  // the English catalogue needs no table
    EXPECT_FALSE(any_loaded());

    // The answer is nullopt, as for English, yet asking parses the table. Only the pair of Lint
    // and Chinese may change.
    EXPECT_EQ(lint_text(Language::Chinese, "completion.constant", "detail"), std::nullopt);
    EXPECT_TRUE(translation_table_loaded(TranslationFamily::Lint, Language::Chinese));
    EXPECT_FALSE(translation_table_loaded(TranslationFamily::Lint, Language::Spanish));
    EXPECT_FALSE(translation_table_loaded(TranslationFamily::Lint, Language::Japanese));
    EXPECT_FALSE(translation_table_loaded(TranslationFamily::Catalog, Language::Chinese));

    // translation_table serves the Catalog family, so Spanish lint must stay unparsed.
    EXPECT_EQ(translation_table(Language::Spanish), nullptr);
    EXPECT_TRUE(translation_table_loaded(TranslationFamily::Catalog, Language::Spanish));
    EXPECT_FALSE(translation_table_loaded(TranslationFamily::Lint, Language::Spanish));
}

}  // namespace
}  // namespace tessarin::assist
