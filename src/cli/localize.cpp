/*
 * Puts catalogue texts into a command before its help is shown. word() derives a key from the
 * command's usage name, looks up the description and argument help under it, and builds a help
 * template whose headings are already translated. Where a lookup finds nothing, the English text
 * of the definition stays. The wording and its labels are function-local statics, built on first
 * use and shared afterwards.
 */
#include "src/cli/localize.hpp"

#include <fmt/format.h>

#include "src/cli/record.hpp"
#include "src/base/error.hpp"
#include "l10n/render.hpp"

namespace tessarin::cli {
namespace {

// The command's path from the root joined by "-" ("keys-revoke"), empty for
// the root: its usage name without the program name.
std::string key_of(const Command& cmd) {
    // The cut at the first blank relies on a program name without blanks: "tool keys revoke"
    // leaves "keys revoke", and a name with no blank at all is the root.
    const auto blank = cmd.usage_name.find(' ');
    if (blank == std::string::npos) return {};
    std::string key = cmd.usage_name.substr(blank + 1);
    for (char& c : key)
        if (c == ' ') c = '-';
    return key;
}

// Lists the codes of exit_code_table() below a heading. A code without a catalogue entry shows the
// table's English text.
std::string exit_code_list() {
    std::string out = render_message_id("help-exit-codes");
    for (const auto& entry : exit_code_table()) {
        const std::string text =
            l10n::lookup(fmt::format("help-exit-code-{}", entry.code)).value_or(std::string{entry.english});
        // The code is padded to three columns so that the texts line up: code 2 gives two blanks,
        // "2", three blanks and the text.
        out += fmt::format("\n  {:<3} {}", entry.code, text);
    }
    return out;
}

// Writes the headings in now, painted and translated, and leaves the names in braces for the help
// renderer to fill.
std::string help_template(const Command& cmd) {
    const Styles& st = cmd.effective_styles();
    std::vector<std::string> sections;
    if (!cmd.subcommands.empty())
        sections.push_back(st.header.paint(render_message_id("help-commands")) + "\n{subcommands}");
    bool positionals = false;
    // A heading above an empty list would look broken, so the arguments section needs at least one
    // positional that is not hidden.
    for (const auto& a : cmd.args)
        if (a.is_positional() && !a.hidden) positionals = true;
    if (positionals) sections.push_back(st.header.paint(render_message_id("help-arguments")) + "\n{positionals}");
    sections.push_back(st.header.paint(render_message_id("help-options")) + "\n{options}");
    std::string out =
        "{before-help}{about-with-newline}\n" + st.usage.paint(render_message_id("help-usage")) + " {usage}\n\n";
    // The blank line goes between sections, not before the first, because the usage line already
    // ends with one.
    for (std::size_t i = 0; i < sections.size(); ++i) out += (i ? "\n\n" : "") + sections[i];
    return out + "{after-help}";
}

void localize_args(Command& cmd, const std::string& arg_key) {
    for (auto& a : cmd.args) {
        // A help text set in the definition wins over its help_id.
        for (auto& v : a.parser.possible)
            if (!v.help && !v.help_id.empty()) v.help = render_message_id(v.help_id);
        if (a.action == ArgAction::help) {
            // A long_help in the definition marks a command whose brief and full help differ, so
            // the flag gets separate words for -h and --help.
            if (!a.long_help) {
                a.help = render_message_id("help-flag-help");
            } else {
                a.help = render_message_id("help-flag-help-short");
                a.long_help = render_message_id("help-flag-help-long");
            }
            continue;
        }
        if (a.action == ArgAction::version) {
            a.help = render_message_id("help-flag-version");
            continue;
        }
        const std::string id = dashed_id(a.id);
        // The text for this command is tried before the one shared by arguments of the same id:
        // "help-arg-keys-revoke-name", then "help-arg-name".
        auto text = l10n::lookup("help-arg-" + arg_key + "-" + id);
        if (!text) text = l10n::lookup("help-arg-" + id);
        if (text) a.help = std::move(*text);
    }
}

class CatalogueWording final : public Wording {
public:
    const std::shared_ptr<const Labels>& labels() const override {
        static const std::shared_ptr<const Labels> labels = std::make_shared<const Labels>(localized_labels());
        return labels;
    }

    // Words one command in place. Its subcommands get just their descriptions here, as the list in
    // this command's help needs no more.
    void word(Command& cmd) const override {
        cmd.labels = labels();
        // The help command keeps its own arguments and template, so it leaves before the key
        // lookups.
        if (cmd.is_help_command) {
            cmd.about = render_message_id("help-cmd-help");
            return;
        }
        const std::string key = key_of(cmd);
        if (!key.empty()) {
            if (auto about = l10n::lookup("help-cmd-" + key)) cmd.about = std::move(*about);
        } else {
            cmd.about = render_message_id("help-about");
            cmd.after_help = render_message_id("help-examples") + "\n\n" + exit_code_list();
        }
        localize_args(cmd, key.empty() ? std::string{"root"} : key);
        cmd.help_template = help_template(cmd);
        for (auto& sub : cmd.subcommands) {
            // The help subcommand has one shared text at every depth, so no key is built for it.
            if (sub.is_help_command) {
                sub.about = render_message_id("help-cmd-help");
            } else if (auto about = l10n::lookup("help-cmd-" + key + (key.empty() ? "" : "-") + sub.name)) {
                sub.about = std::move(*about);
            }
        }
    }
};

}  // namespace

Labels localized_labels() {
    Labels l;
    l.error = render_message_id("help-error-label");
    l.usage = render_message_id("help-usage");
    l.commands = render_message_id("help-commands");
    l.arguments = render_message_id("help-arguments");
    l.options = render_message_id("help-options");
    l.help_flag = render_message_id("help-flag-help");
    l.help_flag_short = render_message_id("help-flag-help-short");
    l.help_flag_long = render_message_id("help-flag-help-long");
    l.version_flag = render_message_id("help-flag-version");
    l.help_command = render_message_id("help-cmd-help");
    return l;
}

std::shared_ptr<const Wording> catalogue_wording() {
    static const std::shared_ptr<const Wording> wording = std::make_shared<const CatalogueWording>();
    return wording;
}

}  // namespace tessarin::cli
