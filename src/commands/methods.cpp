/*
 * Prints the offline method catalogue, or one entry looked up by its id, as aligned text or as
 * JSON. The arguments and the style decide the form, and the helpers build the whole output as one
 * string before it is printed. Both JSON forms go through the same conversion to a protocol
 * record, so an entry has the same members in the list and alone. An unknown id ends in an error
 * before any output.
 */
#include "src/commands/methods.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/utf8_text.hpp"
#include "protocol/documents.hpp"
#include "src/base/output.hpp"
#include "src/base/suggest.hpp"
#include "l10n/render.hpp"
#include "src/ui/print_lines.hpp"

namespace tessarin::commands::methods {

namespace {

// The width of the longest kind word, "algorithm".
constexpr std::size_t KIND_WIDTH = 9;

protocol::MethodInfo wire_method(const assist::MethodInfo& info) {
    protocol::MethodInfo out;
    out.id = info.id;
    out.kind = assist::method_kind_name(info.kind);
    out.name = info.name;
    out.binds.assign(info.binds.begin(), info.binds.end());
    for (const assist::BindSpec& bind : info.kinds) {
        out.kinds.push_back({std::string(bind.name), std::string(assist::bind_kind_name(bind.kind))});
    }
    const auto text_tex = [](const assist::MethodText& text) {
        return protocol::TextTex{std::string(text.words), std::string(text.tex)};
    };
    // These members are set only when the entry has them, so that absence stays distinct from an
    // empty text.
    if (info.template_text) out.template_text = text_tex(*info.template_text);
    if (info.why) out.why = text_tex(*info.why);
    if (info.formula) out.formula = std::string(*info.formula);
    out.routine = info.routine;
    return out;
}

// Characters are counted, not bytes, so that multi-byte UTF-8 text still lines up. A text at or
// past the width is neither cut nor padded; the test also keeps the unsigned subtraction from
// wrapping.
void pad_to(std::string& out, std::string_view text, std::size_t width) {
    out += text;
    const std::size_t chars = platform::count_chars(text);
    if (chars < width) out.append(width - chars, ' ');
}

std::string list_text() {
    // A first pass finds the longest id, since the later columns depend on it: at 12 characters,
    // the names start after 12 + 2 + 9 + 2 = 25.
    std::size_t id_width = 0;
    for (const assist::MethodInfo& info : assist::methods())
        id_width = std::max(id_width, platform::count_chars(info.id));
    std::string out;
    for (const assist::MethodInfo& info : assist::methods()) {
        // Put before each row but the first, so the text ends without a line feed.
        if (!out.empty()) out += '\n';
        pad_to(out, info.id, id_width);
        out += "  ";
        pad_to(out, assist::method_kind_name(info.kind), KIND_WIDTH);
        out += "  ";
        out += info.name;
    }
    return out;
}

std::string list_json(bool pretty) {
    std::string out = "[";
    bool first = true;
    for (const assist::MethodInfo& info : assist::methods()) {
        if (!first) out += ',';
        first = false;
        if (pretty) {
            // The two spaces match the depth of 1 passed to the writer.
            out += "\n  ";
            protocol::MethodInfo::write_to_pretty_text(out, wire_method(info), 1);
        } else {
            protocol::MethodInfo::write_to_text(out, wire_method(info));
        }
    }
    out += pretty ? "\n]" : "]";
    return out;
}

std::string detail_text(const assist::MethodInfo& info) {
    std::string out =
        render_text_to_string(Text::message("output-method-kind").arg("kind", assist::method_kind_name(info.kind)));
    out += '\n';
    out += render_text_to_string(Text::message("output-method-name").arg("name", info.name));
    // A method that binds nothing gets no third line.
    if (!info.binds.empty()) {
        std::string binds;
        for (std::string_view name : info.binds) {
            if (!binds.empty()) binds += ", ";
            binds += name;
        }
        out += '\n';
        out += render_text_to_string(Text::message("output-method-binds").arg("binds", binds));
    }
    return out;
}

}  // namespace

std::expected<const assist::MethodInfo*, CliError> method_detail(std::string_view id) {
    if (const assist::MethodInfo* found = assist::find_method(id)) return found;
    std::vector<std::string_view> ids;
    ids.reserve(assist::methods().size());
    for (const assist::MethodInfo& info : assist::methods()) ids.push_back(info.id);
    // Reached only on a miss: near ids become the hint, and without one the general hint stands
    // in.
    const std::vector<std::string> near = suggest::did_you_mean(id, std::span<const std::string_view>(ids));
    auto error = CliError::usage(Text::message("errors-method-unknown").arg("id", id));
    if (near.empty()) return std::unexpected(std::move(error).with_hint(Text::message("errors-method-hint")));
    return std::unexpected(std::move(error).with_hint(
        Text::message("errors-method-did-you-mean").arg("list", suggest::or_list(near, suggest::catalogue_or))));
}

std::expected<void, CliError> run(const Settings& settings, const cli::MethodsArgs& args) {
    const auto& style = settings.style;
    if (args.id) {
        auto found = method_detail(*args.id);
        if (!found) return std::unexpected(std::move(found.error()));
        if (style.json) {
            std::string out;
            // Indented at a terminal, compact when piped or redirected; the list follows the same
            // rule.
            if (style.stdout_terminal)
                protocol::MethodInfo::write_to_pretty_text(out, wire_method(**found));
            else
                protocol::MethodInfo::write_to_text(out, wire_method(**found));
            return print_line(out);
        }
        return ui::print_lines(detail_text(**found), style.color_stdout, style.styled_text);
    }
    if (style.json) return print_line(list_json(style.stdout_terminal));
    return ui::print_lines(list_text(), style.color_stdout, style.styled_text);
}

}  // namespace tessarin::commands::methods
