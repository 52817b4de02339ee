#include "src/cli/localize.hpp"

#include <fmt/format.h>

#include "src/error.hpp"
#include "src/l10n/render.hpp"

namespace tessarin::cli {
namespace {

std::string render_id(std::string_view id) {
    return render_text_to_string(Text::message(l10n::StaticStr::from_static(id)));
}

std::string join(const std::vector<std::string>& path) {
    std::string out;
    for (const auto& p : path) out += (out.empty() ? "" : "-") + p;
    return out;
}

std::string dashed(std::string id) {
    for (char& c : id)
        if (c == '_') c = '-';
    return id;
}

std::string exit_code_list() {
    std::string out = render_id("help-exit-codes");
    for (const auto& entry : exit_code_table()) {
        const std::string text =
            l10n::lookup(fmt::format("help-exit-code-{}", entry.code)).value_or(std::string{entry.english});
        out += fmt::format("\n  {:<3} {}", entry.code, text);
    }
    return out;
}

std::string help_template(const Command& cmd) {
    const Styles& st = cmd.effective_styles();
    std::vector<std::string> sections;
    if (!cmd.subcommands.empty())
        sections.push_back(st.header.paint(render_id("help-commands")) + "\n{subcommands}");
    bool positionals = false;
    for (const auto& a : cmd.args)
        if (a.is_positional() && !a.hidden) positionals = true;
    if (positionals) sections.push_back(st.header.paint(render_id("help-arguments")) + "\n{positionals}");
    sections.push_back(st.header.paint(render_id("help-options")) + "\n{options}");
    std::string out = "{before-help}{about-with-newline}\n" + st.usage.paint(render_id("help-usage")) + " {usage}\n\n";
    for (std::size_t i = 0; i < sections.size(); ++i) out += (i ? "\n\n" : "") + sections[i];
    return out + "{after-help}";
}

}  // namespace

Labels localized_labels() {
    Labels l;
    l.error = render_id("help-error-label");
    l.usage = render_id("help-usage");
    l.commands = render_id("help-commands");
    l.arguments = render_id("help-arguments");
    l.options = render_id("help-options");
    l.help_flag = render_id("help-flag-help");
    l.help_flag_short = render_id("help-flag-help-short");
    l.help_flag_long = render_id("help-flag-help-long");
    l.version_flag = render_id("help-flag-version");
    l.help_command = render_id("help-cmd-help");
    return l;
}

Command localize_args(Command cmd, const std::string& arg_key) {
    for (auto& a : cmd.args) {
        if (a.action == ArgAction::help) {
            if (!a.long_help) {
                a.help = render_id("help-flag-help");
            } else {
                a.help = render_id("help-flag-help-short");
                a.long_help = render_id("help-flag-help-long");
            }
            continue;
        }
        if (a.action == ArgAction::version) {
            a.help = render_id("help-flag-version");
            continue;
        }
        const std::string id = dashed(a.id);
        auto text = l10n::lookup("help-arg-" + arg_key + "-" + id);
        if (!text) text = l10n::lookup("help-arg-" + id);
        if (text) a.help = std::move(*text);
    }
    return cmd;
}

void localize_help(Command& cmd, std::vector<std::string>& path) {
    const std::string key = join(path);
    if (!path.empty()) {
        if (auto about = l10n::lookup("help-cmd-" + key)) cmd.about = std::move(*about);
    } else {
        cmd.about = render_id("help-about");
        cmd.after_help = render_id("help-examples") + "\n\n" + exit_code_list();
    }
    cmd = localize_args(std::move(cmd), path.empty() ? std::string{"root"} : key);
    cmd.help_template = help_template(cmd);
    for (auto& sub : cmd.subcommands) {
        if (sub.is_help_command) {
            sub.about = render_id("help-cmd-help");
            continue;
        }
        path.push_back(sub.name);
        localize_help(sub, path);
        path.pop_back();
    }
}

}  // namespace tessarin::cli
