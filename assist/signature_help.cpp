/*
 * Finds the call around the cursor, copies out the documented forms of its function and picks the
 * form and parameter to highlight. The tokens of the text yield the call's name, argument index
 * and keywords, and the catalogue supplies the forms for that name. Each form is then scored
 * against the call. The active parameter is settled last, because a keyword is looked up among the
 * parameters of the form chosen.
 */
#include "assist/signature_help.hpp"

#include <algorithm>

#include "assist/catalog.hpp"
#include "assist/editor.hpp"

namespace tessarin::assist {

namespace {

SignatureInfo signature_of(const FunctionInfo& entry, const VariantInfo& form) {
    SignatureInfo info{.label = form.label,
                       .params = {},
                       .summary = entry.summary,
                       .about = form.about,
                       .example = form.examples.empty() ? std::string() : form.examples.front()};
    for (const ParamInfo& p : form.params) {
        info.params.push_back({.label = p.label,
                               .about = p.about,
                               .example = p.accepts.empty() ? std::string() : p.accepts.front().example,
                               .accepts = p.accepts});
    }
    return info;
}

/// True when `label` starts with `name` followed by `next`.
bool starts_with_then(std::string_view label, std::string_view name, std::string_view next) {
    // The order matters: substr throws when the name is longer than the label, which the first
    // test rules out.
    return label.starts_with(name) && label.substr(name.size()).starts_with(next);
}

/// How well `form` fits the call's arguments up to the cursor's; none when it
/// has too few parameters for it.
std::optional<unsigned> form_score(const VariantInfo& form, const CallAtCursor& call, const std::string* keyword) {
    const std::uint64_t n = call.argument_index;
    const auto& params = form.params;
    // The index counts from 0, so a form of two parameters serves indexes 0 and 1; index 2 needs a
    // last parameter labelled "...". A form without parameters never fits.
    if (params.size() <= n && (params.empty() || params.back().label != "...")) return std::nullopt;
    unsigned score = starts_with_then(form.label, call.name, "(") ? 4 : 0;
    // One point for each argument whose style, keyword or positional, agrees with the parameter at
    // its place. For "f(x, order = |", a form "f(expr, order = 6)" scores 4 + 1 + 1, plus 2 below
    // for knowing the keyword, 8 in all; "f(expr, var)" gets 4 + 1 = 5.
    for (std::uint64_t j = 0; j <= n; ++j) {
        const bool named = std::ranges::find(call.keyword_positions, j) != call.keyword_positions.end();
        const bool keyword_param = j < params.size() && params[j].label.find(" = ") != std::string::npos;
        if (named == keyword_param) ++score;
    }
    if (keyword != nullptr &&
        std::ranges::any_of(params, [&](const ParamInfo& p) { return starts_with_then(p.label, *keyword, " ="); })) {
        score += 2;
    }
    return score;
}

}  // namespace

std::optional<SignatureHelp> signature_help(std::string_view text, std::uint64_t cursor, Language language) {
    const EditorTokens lexed = classify_tokens(text);
    const auto call = call_at_cursor(lexed.tokens, cursor_in_text(text, cursor));
    if (!call) return std::nullopt;
    const auto entry = catalog_entry(call->name, language);
    if (!entry) return std::nullopt;

    SignatureHelp help;
    for (const VariantInfo& form : (*entry)->variants) help.signatures.push_back(signature_of(**entry, form));

    // The keyword written at the cursor's argument, as in "f(x, order = |".
    const std::uint64_t n = call->argument_index;
    const std::string* keyword = nullptr;
    // Relies on the last position and the last name belonging to the same argument.
    if (!call->keyword_positions.empty() && call->keyword_positions.back() == n && !call->keyword_names.empty()) {
        keyword = &call->keyword_names.back();
    }

    const auto& forms = (*entry)->variants;
    std::optional<unsigned> best;
    for (std::size_t k = 0; k < forms.size(); ++k) {
        const auto score = form_score(forms[k], *call, keyword);
        // The strict comparison leaves a tie with the earlier form in catalogue order.
        if (score && (!best || *score > *best)) {
            best = score;
            help.active_signature = k;
        }
    }
    // With more arguments than any form takes, the last form is shown, and active_parameter may
    // then lie past its parameters.
    if (!best && !forms.empty()) help.active_signature = forms.size() - 1;

    help.active_parameter = n;
    if (keyword != nullptr && !forms.empty()) {
        const auto& params = forms[help.active_signature].params;
        // Keywords may be written in another order than documented, so the label decides, not the
        // position. If the chosen form lacks the keyword, the argument index stands.
        for (std::size_t j = 0; j < params.size(); ++j) {
            if (starts_with_then(params[j].label, *keyword, " =")) {
                help.active_parameter = j;
                break;
            }
        }
    }
    return help;
}

}  // namespace tessarin::assist
