#include "src/ui/markdown_answer.hpp"

#include <algorithm>
#include <vector>

#include "assist/render/amounts.hpp"
#include "src/l10n/render.hpp"
#include "src/ui/rich_answer.hpp"

namespace tessarin::ui {

namespace {

using protocol::Status;

std::string field(std::string_view key, std::string_view value) {
    return "- **" + field_label(key) + ":** " + std::string(value);
}

/// The byte count of the leading white space of `line`.
std::size_t indent_bytes(std::string_view line) {
    std::size_t n = 0;
    while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
    return n;
}

bool is_numbered(std::string_view body) {
    const std::size_t dot = body.find(". ");
    if (dot == std::string_view::npos || dot == 0) return false;
    return std::all_of(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(dot),
                       [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<std::string> markdown_derivation(std::span<const std::string> text) {
    std::vector<std::string> out;
    bool indented = false;
    for (const std::string& line : text) {
        const std::size_t indent = indent_bytes(line);
        const std::string_view body = std::string_view(line).substr(indent);
        const bool is_indented = indent > 0;
        if (is_indented != indented && (out.empty() || !out.back().empty())) out.emplace_back();
        if (!is_indented) {
            out.push_back(line);
            out.emplace_back();
            indented = false;
            continue;
        }
        indented = true;
        const std::string prefix(3 * ((indent > 2 ? indent - 2 : 0) / 2), ' ');
        if (body.size() >= 2 && body.starts_with("= ")) {
            if (!out.empty()) out.back() += '\\';
            out.push_back(prefix + "   = " + code_span(body.substr(2)));
        } else if (is_numbered(body)) {
            out.push_back(prefix + std::string(body));
        } else {
            out.push_back(prefix + "   " + std::string(body));
        }
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

std::string code_span(std::string_view text) {
    if (text.find('`') == std::string_view::npos) return "`" + std::string(text) + "`";
    // Two backticks would close the usual double fence: fence with more
    // backticks than the longest run instead.
    std::size_t longest = 0;
    bool pair = false;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] != '`') {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && text[end] == '`') ++end;
        longest = std::max(longest, end - at);
        pair = pair || end - at == 2;
        at = end;
    }
    const std::string fence(pair ? longest + 1 : 2, '`');
    return fence + " " + std::string(text) + " " + fence;
}

std::string markdown_answer(const protocol::QueryResponse& response, const assist::RenderOptions& options,
                            const assist::AnswerLists* lists) {
    std::vector<std::string> lines;
    const auto& result = response.result;
    if (options.result && !options.query.empty()) lines.push_back(field("query", code_span(options.query)));
    if (options.result && result) {
        lines.push_back(field("result", code_span(result->input ? *result->input : result->tex.value_or(""))));
    }
    if (result && result->tex && options.tex && (!options.result || result->input)) {
        lines.push_back(field("tex", "$" + *result->tex + "$"));
    }
    if (options.cost) {
        std::string cost = assist::format_credits(response.usage.credits);
        if (response.usage.balance) {
            cost = render_text_to_string(Text::message("output-rich-cost-balance")
                                             .arg("credits", cost)
                                             .arg("balance", assist::format_amount(*response.usage.balance)));
        }
        lines.push_back(field("cost", cost));
    }
    if (options.status && !(response.status == Status::solved && options.status_if_unsolved)) {
        std::string value(protocol::Enum<Status>::name(response.status));
        if (auto note = assist::render_limit_note(response, options.has_ceiling, options.ceiling)) {
            value += " " + *note;
        }
        lines.push_back(field("status", value));
    }
    if (response.error && (options.status || options.errors)) {
        if (auto error = assist::render_query_error(response)) {
            std::string_view text = *error;
            if (text.starts_with("error: ")) text.remove_prefix(7);
            lines.push_back(field("error", text));
        }
    }
    const auto methods = assist::answer_methods(response, lists);
    if (options.methods && !methods.empty()) {
        std::string ids;
        methods.each(
            [&ids](const protocol::MethodRef& method) { ids += (ids.empty() ? "" : ", ") + code_span(method.id); });
        lines.push_back(field("methods", ids));
    }
    if (options.check && response.check) lines.push_back(field("check", assist::format_check(*response.check)));
    if (options.notes) {
        for (const auto& note : assist::render_query_notes(response, options, lists))
            lines.push_back(field("notes", note.body));
    }
    if (options.steps && response.steps) {
        if (!lines.empty()) lines.emplace_back();
        lines.push_back("## " + render_text_to_string(Text::message("output-markdown-steps")));
        lines.emplace_back();
        const assist::DerivationOptions derivation{
            .verbose = options.verbose, .why = options.verbose || options.why, .flat = false, .detail = options.detail};
        std::vector<std::string> text;
        assist::write_derivation_lines(*response.steps, derivation, false, lists,
                                       [&text](std::string&& line) { text.push_back(std::move(line)); });
        for (auto& line : markdown_derivation(text)) lines.push_back(std::move(line));
    }
    std::string out;
    for (const auto& line : lines) {
        if (&line != &lines.front()) out += '\n';
        out += line;
    }
    return out;
}

}  // namespace tessarin::ui
