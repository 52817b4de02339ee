/*
 * Builds the ranked completion list for the word at the cursor. complete_input finds that word,
 * lower-cases the part before the cursor as the prefix, and puts the range to replace in a base
 * item. Functions, constants, keywords of the enclosing call and names from the input are then
 * matched against the prefix in turn, each hit starting as a copy of that base. One sort over all
 * of them, by match score first, sets the final order, and the sort keys are dropped from the
 * result.
 */
#include "assist/completion.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <tuple>
#include <utility>

#include "assist/catalog.hpp"
#include "assist/editor.hpp"
#include "assist/lint_diagnostic.hpp"
#include "assist/names.hpp"
#include "platform/lowercase.hpp"
#include "platform/text_template.hpp"
#include "platform/utf8_text.hpp"
#include "syntax/builtins.hpp"

namespace tessarin::assist {

using platform::fill_template;
using platform::TemplateArg;

using syntax::Token;
using syntax::TokenKind;

namespace {

constexpr std::array<std::string_view, 11> kConstants = {
    "e", "i", "pi", "inf", "neg_inf", "complex_inf", "undefined", "euler_gamma", "golden_ratio", "catalan", "infinity",
};

constexpr std::array<std::string_view, 14> kOptionKeywords = {
    "assuming",          "direction",         "method",         "modulus",        "extension",
    "principal_value",   "process_estimator", "random_seeding", "monomial_order", "generate_conditions",
    "working_precision", "precision_goal",    "accuracy_goal",  "max_iterations",
};

// The order matters: a name's index is its sort priority, so "integrate" (0) comes before "sin"
// (11). Moving an entry changes the order of completions.
constexpr std::array<std::string_view, 24> kCommonFunctions = {
    "integrate", "diff",    "solve",   "limit", "simplify", "expand",      "factor", "series",
    "sum",       "product", "sqrt",    "sin",   "cos",      "tan",         "exp",    "log",
    "ln",        "abs",     "numeric", "det",   "inverse",  "eigenvalues", "matrix", "steps",
};

// English texts, used where the language's table has none.
constexpr std::string_view kConstantDetail = "Mathematical constant";
constexpr std::string_view kKeywordDetail = "Keyword of {{surface}}";
// For the surface "integrate" and the key "method" this reads "integrate accepts `method =
// value`."
constexpr std::string_view kKeywordDocs = "{{surface}} accepts `{{key}} = value`.";
constexpr std::string_view kVariableDetail = "Variable in this input";

/// An item with the keys it is sorted by.
struct Ranked {
    CompletionItem item;
    unsigned score = 0;
    // Constants, keywords and variables leave this at 0, the tier of Core functions, so none of
    // them sorts behind a function on tier alone.
    std::uint8_t tier = 0;
    std::uint8_t priority = 0;  ///< `function_name_priority` of the label
};

std::string localized(Language language, std::string_view key, std::string_view field, std::string_view english,
                      std::span<const TemplateArg> args = {}) {
    // The placeholders are filled after the text is chosen, so a translation can use the same
    // {{surface}} and {{key}} as the English text.
    return fill_template(lint_text(language, key, field).value_or(english), args);
}

/// The English description of constant `name`.
std::string_view constant_docs(std::string_view key) {
    // Serves as the fallback for localized; a constant without a message or without a "docs" field
    // gets an empty description.
    for (const LintMessage* m : lint_messages()) {
        if (m->key == key) return m->field("docs").value_or("");
    }
    return {};
}

// Lower tiers sort first, but only among items with equal scores.
std::uint8_t visibility_tier(Visibility visibility) {
    switch (visibility) {
        case Visibility::Core:
            return 0;
        case Visibility::Advanced:
            return 3;
        case Visibility::Internal:
            return 2;
        case Visibility::Unclassified:
            return 1;
    }
    return 1;
}

/// Appends `text` as a placeholder's default, with "}" and "$" escaped.
void append_escaped(std::string& out, std::string_view text) {
    for (char c : text) {
        // Unescaped, a "}" in the default would end the placeholder early and a "$" could start
        // another one: "a$b" becomes "a\$b".
        if (c == '}' || c == '$') out += '\\';
        out += c;
    }
}

/// The parameters of a usage label "f(a, [b, c], ...)": split at top-level
/// commas and trimmed; an empty last piece is dropped.
std::vector<std::string_view> usage_params(std::string_view label) {
    // The pieces are views into `label`, so they are valid only as long as its text is. "f(a, [b,
    // c], ...)" gives "a", "[b, c]" and "..."; a label without "(" gives none.
    std::vector<std::string_view> out;
    const std::size_t open = label.find('(');
    if (open == std::string_view::npos) return out;
    std::string_view inner = label.substr(open + 1);
    if (inner.ends_with(')')) inner.remove_suffix(1);
    std::size_t depth = 0, piece = 0;
    // Runs one step past the end, where an imagined comma closes the last piece, even if a bracket
    // is still open there.
    for (std::size_t i = 0; i <= inner.size(); ++i) {
        const char c = i < inner.size() ? inner[i] : ',';
        if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            // An unmatched closing bracket leaves the depth at 0; the unsigned count would
            // otherwise wrap and hide the commas after it.
            if (depth > 0) --depth;
        } else if (c == ',' && (depth == 0 || i == inner.size())) {
            out.push_back(platform::trim_white_space(inner.substr(piece, i - piece)));
            piece = i + 1;
        }
    }
    // For "f()" the imagined comma alone makes one empty piece, which is dropped here, so the call
    // has no parameters.
    if (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

/// The form a completion of `name` shows: the first whose label is a call of
/// `name`, else the first of all.
const VariantInfo* usage_form(const FunctionInfo& entry, std::string_view name) {
    for (const VariantInfo& form : entry.variants) {
        // The length test comes first so that the index stays inside the label. The "(" keeps the
        // name "sin" from taking a form labelled "sinh(x)".
        if (form.label.size() > name.size() && form.label.starts_with(name) && form.label[name.size()] == '(') {
            return &form;
        }
    }
    return entry.variants.empty() ? nullptr : &entry.variants.front();
}

void add_functions(std::vector<Ranked>& out, std::string_view prefix, Language language, const Ranked& base) {
    const TranslationTable* table = language == Language::English ? nullptr : translation_table(language);
    for (const CompletionName& candidate : completion_names()) {
        const auto score = fuzzy_match(candidate.lower, prefix);
        if (!score) continue;
        const FunctionInfo& entry = *candidate.function;
        const VariantInfo* usage = usage_form(entry, candidate.name);
        Ranked r = base;
        r.score = *score;
        r.tier = visibility_tier(entry.visibility);
        r.item.label = std::string(candidate.name);
        // The snippet calls the candidate's own name and takes only the parameters from the form,
        // so it stays right when usage_form fell back to a form written with another name. With no
        // form at all, a single "expr" placeholder stands in.
        r.item.insert_text =
            usage ? call_snippet(candidate.name, usage->label) : std::string(candidate.name) + "(${1:expr})";
        r.item.detail = usage ? usage->label : std::string();
        // Looked up by the entry's name, not the candidate's, so candidates that share an entry
        // share its translation. English has no table here and uses the entry's summary directly.
        const auto translated = table ? translated_text(table, "fn." + entry.name, "summary") : std::nullopt;
        r.item.documentation = translated ? std::string(*translated) : entry.summary;
        r.item.kind = CompletionKind::Function;
        out.push_back(std::move(r));
    }
}

void add_constants(std::vector<Ranked>& out, std::string_view prefix, Language language, const Ranked& base) {
    const std::string detail = localized(language, "completion.constant", "detail", kConstantDetail);
    for (std::string_view name : kConstants) {
        const auto score = fuzzy_match(name, prefix);
        if (!score) continue;
        const std::string key = "constant." + std::string(name);
        Ranked r = base;
        r.score = *score;
        r.item.label = r.item.insert_text = std::string(name);
        r.item.detail = detail;
        r.item.documentation = localized(language, key, "docs", constant_docs(key));
        r.item.kind = CompletionKind::Constant;
        out.push_back(std::move(r));
    }
}

void add_keywords(std::vector<Ranked>& out, std::span<const Token> tokens, std::size_t cursor, std::string_view prefix,
                  Language language, const Ranked& base) {
    const auto call = call_at_cursor(tokens, cursor);
    // Keywords depend on the call around the cursor: with no direct call there, or a name that is
    // not a built-in, nothing is added.
    if (!call || !call->direct) return;
    const syntax::BuiltinFunction* builtin = syntax::lookup_builtin(call->name);
    if (builtin == nullptr) return;
    std::vector<std::string_view> candidates;
    for (const syntax::SlotKind& slot : builtin->slots) {
        if (slot.tag == syntax::SlotKind::Keyword || slot.tag == syntax::SlotKind::PointWithKeyword) {
            candidates.push_back(slot.keyword);
        }
    }
    candidates.insert(candidates.end(), kOptionKeywords.begin(), kOptionKeywords.end());
    std::vector<std::string_view> offered;
    for (std::string_view key : candidates) {
        const auto score = fuzzy_match(platform::lowercase(key), prefix);
        // A keyword the call already has is not offered again.
        if (!score || std::ranges::find(call->keyword_names, key) != call->keyword_names.end()) continue;
        // A slot's keyword may also be an option keyword: offer it once.
        if (std::ranges::find(offered, key) != offered.end()) continue;
        offered.push_back(key);
        const TemplateArg args[] = {{"surface", builtin->name}, {"key", key}};
        Ranked r = base;
        r.score = *score;
        r.item.label = std::string(key);
        r.item.detail = localized(language, "completion.keyword", "detail", kKeywordDetail, args);
        r.item.documentation = localized(language, "completion.keyword", "docs", kKeywordDocs, args);
        // Inserts the key, " = " and an example value as the placeholder, ready to be typed over.
        r.item.insert_text = std::string(key) + " = ${1:" + std::string(keyword_example(key)) + "}";
        r.item.kind = CompletionKind::Keyword;
        out.push_back(std::move(r));
    }
}

void add_variables(std::vector<Ranked>& out, std::span<const Token> tokens, std::string_view prefix, Language language,
                   const Ranked& base) {
    std::vector<std::string_view> names;
    for (const Token& t : tokens) {
        // Raw names are a different token kind and are left out, as are reserved names.
        if (t.kind == TokenKind::Name && !syntax::is_reserved_name(t.text)) names.push_back(t.text);
    }
    // std::unique removes only neighbouring duplicates, so the names must be sorted first. They
    // are views into the tokens, which must outlive this call.
    std::ranges::sort(names);
    names.erase(std::unique(names.begin(), names.end()), names.end());
    if (names.empty()) return;
    const std::string detail = localized(language, "completion.variable", "detail", kVariableDetail);
    for (std::string_view name : names) {
        const auto score = fuzzy_match(platform::lowercase(name), prefix);
        if (!score) continue;
        Ranked r = base;
        r.score = *score;
        r.item.label = r.item.insert_text = std::string(name);
        r.item.detail = detail;
        r.item.kind = CompletionKind::Variable;
        out.push_back(std::move(r));
    }
}

}  // namespace

// "limit(f, x|y, ...)" with the name "limit" gives "limit(${1:f}, ${2:x})": "..." is skipped
// without using up a number, and only the first alternative before "|" becomes the default. A
// usage without parameters gives "limit()".
std::string call_snippet(std::string_view name, std::string_view usage) {
    std::string out(name);
    out += '(';
    unsigned number = 0;
    for (std::string_view param : usage_params(usage)) {
        if (param == "...") continue;
        if (number > 0) out += ", ";
        out += "${" + std::to_string(++number) + ":";
        append_escaped(out, param.substr(0, param.find('|')));
        out += '}';
    }
    return out + ')';
}

// A label that is not in the list gets the list's size, 24, and so sorts after all the common
// names. The comparison is case-sensitive.
std::uint8_t function_name_priority(std::string_view label) {
    const auto* it = std::ranges::find(kCommonFunctions, label);
    return static_cast<std::uint8_t>(it - kCommonFunctions.begin());
}

std::vector<CompletionItem> complete_input(std::string_view text, std::uint64_t cursor_offset, Language language) {
    const std::size_t cursor = cursor_in_text(text, cursor_offset);
    const EditorTokens lexed = classify_tokens(text);
    // With no name at the cursor the range stays empty, so the prefix is empty and a completion is
    // inserted without replacing anything.
    std::size_t word_start = cursor, word_end = cursor;
    for (const Token& t : lexed.tokens) {
        // Both ends count as inside, so a cursor right behind a word still completes it.
        if ((t.kind == TokenKind::Name || t.kind == TokenKind::RawName) && t.start <= cursor && t.end >= cursor) {
            word_start = static_cast<std::size_t>(t.start);
            word_end = static_cast<std::size_t>(t.end);
            break;
        }
    }
    // Only the part before the cursor is matched, but the whole word is replaced. In "2*integ"
    // with the cursor at 4, the prefix is "in" and the range is 2 to 7.
    const std::string prefix = platform::lowercase(text.substr(word_start, cursor - word_start));

    Ranked base;
    const Span replaced = saturating_span(word_start, word_end);
    base.item.replace_start = replaced.start;
    base.item.replace_end = replaced.end;

    std::vector<Ranked> ranked;
    ranked.reserve(completion_names().size() + kConstants.size() + kOptionKeywords.size());
    add_functions(ranked, prefix, language, base);
    add_constants(ranked, prefix, language, base);
    add_keywords(ranked, lexed.tokens, cursor, prefix, language, base);
    add_variables(ranked, lexed.tokens, prefix, language, base);

    // Found once per item here, so that the comparisons in the sort need not search the list
    // again.
    for (Ranked& r : ranked) r.priority = function_name_priority(r.item.label);
    std::ranges::stable_sort(ranked, [](const Ranked& a, const Ranked& b) {
        const auto key = [](const Ranked& r) {
            // The second key is false for keywords, and false sorts before true, so keywords lead
            // among equal scores; a keyword with score 1 still follows a function with score 0.
            // With score and tier equal, "solve" (priority 2) comes before "series" (7).
            return std::tuple(r.score, r.item.kind != CompletionKind::Keyword, r.tier, r.priority);
        };
        const auto ka = key(a), kb = key(b);
        if (ka != kb) return ka < kb;
        // Items equal in label too keep the order they were added in, since the sort is stable:
        // functions, constants, keywords, variables.
        return a.item.label < b.item.label;
    });
    std::vector<CompletionItem> items;
    items.reserve(ranked.size());
    for (Ranked& r : ranked) items.push_back(std::move(r.item));
    return items;
}

}  // namespace tessarin::assist
