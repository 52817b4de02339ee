/*
 * Writes a completion script for one of five shells from a tree of commands. collect first
 * flattens the tree, parent before children, into Nodes holding the words each command offers;
 * then one function per shell prints those Nodes as script text, and nothing is kept between
 * calls. When run, a script follows the words typed before the cursor to the key of a node and
 * offers that node's words. The bash, zsh and fish scripts take each step through a printed table
 * of transitions, while the elvish and powershell scripts join the typed words themselves with
 * ";".
 */
#include "src/cli/completion_script.hpp"

#include <functional>

namespace tessarin::cli {
namespace {

constexpr std::string_view kProgram = "tessarin";

// One word offered for a value, with its line of help (empty for none).
struct Value {
    std::string name;
    std::string help;
};

// One option as the scripts offer it.
struct Opt {
    std::optional<char> short_name;
    std::optional<std::string> long_name;
    // Without this an option gets no arm on the previous word in bash and zsh and no -r in fish,
    // so the word after it is completed like any other.
    bool takes_value = false;
    // Empty when no words are known for the value; the bash and zsh scripts then offer file names.
    std::vector<Value> values;
    std::string help;
};

// One command of the tree with the path of names that leads to it.
struct Node {
    std::vector<std::string> path;  // from the program name on
    std::vector<Opt> options;
    /// (name, description) of each subcommand and alias.
    std::vector<std::pair<std::string, std::string>> subcommands;
    /// The word after which each subcommand word leads (name or alias → key).
    std::vector<std::pair<std::string, std::string>> transitions;
    /// The words offered for the first positional that has any.
    std::vector<Value> positional_values;
};

// A description has to stay on one line of the script. When there is no line break, find gives
// npos and substr keeps the whole text; a missing text gives an empty string.
std::string first_line(const std::optional<std::string>& text) {
    if (!text) return {};
    return text->substr(0, text->find('\n'));
}

// Joins a path into the key that names a command: tessarin, keys, revoke become
// "tessarin__keys__revoke" with "__" and "tessarin;keys;revoke" with ";". The printed walk has to
// arrive at the same spelling, or no case matches.
std::string key_of(const std::vector<std::string>& path, std::string_view sep) {
    std::string out;
    for (const auto& p : path) out += (out.empty() ? "" : std::string{sep}) + p;
    return out;
}

// The closed list of the argument's values, else the words suggested for it.
std::vector<Value> offered_values(const Arg& a) {
    std::vector<Value> values;
    for (const auto& v : a.parser.possible) values.push_back({v.name, v.help.value_or("")});
    if (values.empty())
        for (const auto& word : a.suggestions) values.push_back({word, {}});
    return values;
}

// Appends the node of cmd, then those of its subcommands, then one for a built-in help command.
// The path passed in already ends with the name of cmd. A hidden ordinary subcommand is left out
// with everything below it.
void collect(const Command& cmd, const std::vector<std::string>& path, std::vector<Node>& out) {
    Node node;
    node.path = path;
    for (const auto& a : cmd.args) {
        if (a.hidden) continue;
        if (a.is_positional()) {
            // The first positional with words to offer wins and later ones are ignored, because
            // the scripts do not count which positional is being typed.
            if (node.positional_values.empty()) node.positional_values = offered_values(a);
            continue;
        }
        node.options.push_back(Opt{a.short_name, a.long_name, a.takes_value(), offered_values(a), first_line(a.help)});
    }
    for (const auto& sub : cmd.subcommands) {
        if (sub.hidden) continue;
        std::vector<std::string> sub_path = path;
        sub_path.push_back(sub.name);
        node.subcommands.emplace_back(sub.name, first_line(sub.about));
        node.transitions.emplace_back(sub.name, key_of(sub_path, "__"));
        // An alias is offered as a word of its own but leads to the key under the real name, so
        // one node serves both. With a command keys and an alias k, either word leads to
        // "tessarin__keys".
        for (const auto& alias : sub.aliases) {
            node.subcommands.emplace_back(alias, first_line(sub.about));
            node.transitions.emplace_back(alias, key_of(sub_path, "__"));
        }
    }
    // The node is moved from here and must not be read below; the loops that follow work from cmd
    // and path again.
    out.push_back(std::move(node));
    for (const auto& sub : cmd.subcommands)
        if (!sub.hidden && !sub.is_help_command) {
            std::vector<std::string> sub_path = path;
            sub_path.push_back(sub.name);
            collect(sub, sub_path, out);
        }
    // The built-in help command completes the names of its siblings.
    for (const auto& sub : cmd.subcommands)
        if (sub.is_help_command) {
            Node help;
            help.path = path;
            help.path.push_back(sub.name);
            // No transitions are filled in, so the walk stays at this node whatever follows the
            // help word. Siblings are listed by their real names, without aliases.
            for (const auto& s : cmd.subcommands)
                if (!s.hidden && !s.is_help_command) help.subcommands.emplace_back(s.name, first_line(s.about));
            out.push_back(std::move(help));
        }
}

std::vector<Node> nodes_of(const Command& root) {
    std::vector<Node> out;
    // The path starts with the fixed program name, not with the name in root, so that the keys
    // agree with the "tessarin" each script starts its walk from.
    collect(root, {std::string{kProgram}}, out);
    return out;
}

// Quoting for single-quoted strings of each shell.
std::string sh_single(std::string_view s) {
    std::string out = "'";
    // A single-quoted string in bash or zsh cannot hold a quote, so each one closes the string,
    // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : s) out += c == '\'' ? std::string{"'\\''"} : std::string{c};
    return out + "'";
}
// For elvish and powershell, where a quote inside single quotes is written twice: it's becomes
// 'it''s'.
std::string doubled_single(std::string_view s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string{"''"} : std::string{c};
    return out + "'";
}
std::string fish_single(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}
// A zsh _describe entry: the name with its colons escaped, ":" and the text.
std::string zsh_entry(std::string_view name, std::string_view desc) {
    std::string n;
    for (char c : name) {
        // _describe splits an entry at its first unescaped colon. The name a:b with the text List
        // becomes a\:b:List, and colons in the text behind the separator can stay as they are.
        if (c == ':' || c == '\\') n += '\\';
        n += c;
    }
    return sh_single(desc.empty() ? n : n + ":" + std::string{desc});
}

// Builds the list that bash hands to compgen -W: option spellings, then subcommands with their
// aliases, then positional values. The words are parted by single spaces, so a word that holds a
// blank would be split in two.
std::string words_of(const Node& n) {
    std::string out;
    auto add = [&](const std::string& w) { out += (out.empty() ? "" : " ") + w; };
    for (const auto& o : n.options) {
        if (o.short_name) add(std::string{'-', *o.short_name});
        if (o.long_name) add("--" + *o.long_name);
    }
    for (const auto& [name, _] : n.subcommands) add(name);
    for (const auto& v : n.positional_values) add(v.name);
    return out;
}

// Keeps the names and drops the help, for the places that take a bare word list: option values in
// bash and positional values in fish.
std::string join(const std::vector<Value>& values) {
    std::string out;
    for (const auto& v : values) out += (out.empty() ? "" : " ") + v.name;
    return out;
}

// The candidates of a fish -a script, each with its own description: an empty
// one keeps fish from lending the option's description to the value.
std::string fish_candidates(const std::vector<Value>& values) {
    std::string out;
    // Each candidate reads 'name'\t'help', with a backslash and a t that fish turns into a tab
    // when it evaluates the -a string. The caller quotes the whole result once more, which escapes
    // these inner quotes.
    for (const auto& v : values) out += (out.empty() ? "" : " ") + fish_single(v.name) + "\\t" + fish_single(v.help);
    return out;
}

// The case arms of the bash and zsh scripts that walk the words typed so far
// from one command to the next.
std::string walk_cases(const std::vector<Node>& nodes) {
    // Each transition becomes one arm that matches the current key and the next word with a comma
    // between them. From the root, keys gives 'tessarin,keys') cmd='tessarin__keys' ;; while a
    // word with no arm, such as an option, leaves cmd as it was.
    std::string s;
    for (const auto& n : nodes)
        for (const auto& [word, target] : n.transitions)
            s += "            " + sh_single(key_of(n.path, "__") + "," + word) + ") cmd=" + sh_single(target) + " ;;\n";
    return s;
}

// The case pattern that matches an option's long or short spelling.
std::string case_pattern(const Opt& o) {
    // Gives "--output|-o" when both spellings exist, else the one there is. Callers print it
    // unquoted, because the bar has to act as the separator of case patterns.
    std::string pat;
    if (o.long_name) pat += "--" + *o.long_name;
    if (o.short_name) pat += (pat.empty() ? "" : "|") + std::string{'-', *o.short_name};
    return pat;
}

// COMP_WORDS[0] is the program, so the printed loop starts at 1 and stops before COMP_CWORD, the
// word still being typed. Each command's arm looks at the previous word first, since an option
// waiting for its value has to win over the general word list.
std::string bash(const std::vector<Node>& nodes) {
    std::string s =
        "_tessarin() {\n"
        "    local i cur prev opts cmd\n"
        "    COMPREPLY=()\n"
        "    cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
        "    prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
        "    cmd=\"tessarin\"\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        case \"${cmd},${COMP_WORDS[i]}\" in\n";
    s += walk_cases(nodes);
    s += "        esac\n"
         "    done\n"
         "    case \"${cmd}\" in\n";
    for (const auto& n : nodes) {
        s += "        " + sh_single(key_of(n.path, "__")) + ")\n";
        s += "            opts=" + sh_single(words_of(n)) + "\n";
        s += "            case \"${prev}\" in\n";
        for (const auto& o : n.options) {
            if (!o.takes_value) continue;
            const std::string pat = case_pattern(o);
            if (o.values.empty())
                s += "                " + pat + ") COMPREPLY=($(compgen -f -- \"${cur}\")); return 0 ;;\n";
            else
                s += "                " + pat + ") COMPREPLY=($(compgen -W " + sh_single(join(o.values)) +
                     " -- \"${cur}\")); return 0 ;;\n";
        }
        s += "            esac\n"
             "            COMPREPLY=($(compgen -W \"${opts}\" -- \"${cur}\"))\n"
             "            return 0 ;;\n";
    }
    // The nosort option exists from bash 4.4 on, and an older bash would reject the whole complete
    // call, hence the test. Inside [[ ]] the && binds tighter than ||, so it accepts 4.4 and later
    // 4.x, or any higher major version.
    s += "    esac\n"
         "}\n\n"
         "if [[ \"${BASH_VERSINFO[0]}\" -eq 4 && \"${BASH_VERSINFO[1]}\" -ge 4 || \"${BASH_VERSINFO[0]}\" -gt 4 ]]; "
         "then\n"
         "    complete -F _tessarin -o nosort -o bashdefault -o default tessarin\n"
         "else\n"
         "    complete -F _tessarin -o bashdefault -o default tessarin\n"
         "fi\n";
    return s;
}

// Arrays in zsh count from 1: words[1] is the program, so the printed loop starts at 2 and stops
// before CURRENT, the word being completed. The walk and the check of the previous word are
// otherwise those of the bash script.
std::string zsh(const std::vector<Node>& nodes) {
    std::string s =
        "#compdef tessarin\n\n"
        "_tessarin() {\n"
        "    local cmd=tessarin i prev\n"
        "    for ((i = 2; i < CURRENT; i++)); do\n"
        "        case \"${cmd},${words[i]}\" in\n";
    s += walk_cases(nodes);
    s += "        esac\n"
         "    done\n"
         "    prev=\"${words[CURRENT-1]}\"\n"
         "    local -a values subcommands options\n"
         "    case \"${cmd}\" in\n";
    for (const auto& n : nodes) {
        s += "        " + sh_single(key_of(n.path, "__")) + ")\n";
        s += "            case \"${prev}\" in\n";
        for (const auto& o : n.options) {
            if (!o.takes_value) continue;
            const std::string pat = case_pattern(o);
            if (o.values.empty()) {
                s += "                " + pat + ") _files; return ;;\n";
            } else {
                // The words are put into an array first because _describe takes the name of an
                // array, not the entries themselves.
                s += "                " + pat + ") values=(";
                for (const auto& v : o.values) s += ' ' + zsh_entry(v.name, "");
                s += " ); _describe -t values 'value' values; return ;;\n";
            }
        }
        s += "            esac\n";
        s += "            subcommands=(";
        for (const auto& [name, desc] : n.subcommands) s += "\n                " + zsh_entry(name, desc);
        // Positional values share the array with the subcommands, so both appear under the
        // 'command' tag.
        for (const auto& v : n.positional_values) s += "\n                " + zsh_entry(v.name, "");
        s += "\n            )\n            options=(";
        for (const auto& o : n.options) {
            if (o.short_name) s += "\n                " + zsh_entry(std::string{'-', *o.short_name}, o.help);
            if (o.long_name) s += "\n                " + zsh_entry("--" + *o.long_name, o.help);
        }
        s += "\n            )\n"
             "            _describe -t commands 'command' subcommands\n"
             "            _describe -t options 'option' options\n"
             "            ;;\n";
    }
    // When zsh autoloads the file, its body runs as _tessarin on first use, so the function just
    // defined has to be called at once. When the file is sourced instead, compdef registers it.
    s += "    esac\n"
         "}\n\n"
         "if [ \"$funcstack[1]\" = \"_tessarin\" ]; then\n"
         "    _tessarin \"$@\"\n"
         "else\n"
         "    compdef _tessarin tessarin\n"
         "fi\n";
    return s;
}

// In the printed function, commandline -opc gives the tokens before the one being typed, and
// [2..-1] drops the program name. The lines after it are independent complete calls, each tied to
// its command by a condition.
std::string fish(const std::vector<Node>& nodes) {
    std::string s =
        "# The command path of the line being completed, as tessarin__keys__revoke.\n"
        "function __tessarin_command\n"
        "    set -l cmd tessarin\n"
        "    for w in (commandline -opc)[2..-1]\n"
        "        switch \"$cmd,$w\"\n";
    for (const auto& n : nodes)
        for (const auto& [word, target] : n.transitions)
            s += "            case " + fish_single(key_of(n.path, "__") + "," + word) + "\n                set cmd " +
                 fish_single(target) + "\n";
    s += "        end\n"
         "    end\n"
         "    echo $cmd\n"
         "end\n\n";
    for (const auto& n : nodes) {
        // For keys revoke the condition is -n 'test (__tessarin_command) =
        // tessarin__keys__revoke'. Without it the words of every command would be offered
        // everywhere.
        const std::string cond = "-n " + fish_single("test (__tessarin_command) = " + key_of(n.path, "__"));
        for (const auto& o : n.options) {
            s += "complete -c tessarin " + cond;
            if (o.short_name) s += " -s " + std::string{*o.short_name};
            if (o.long_name) s += " -l " + *o.long_name;
            // -r tells fish that a value must follow. File names stay on offer for it unless words
            // are known, in which case -f turns them off.
            if (o.takes_value) s += " -r";
            if (!o.values.empty()) s += " -f -a " + fish_single(fish_candidates(o.values));
            if (!o.help.empty()) s += " -d " + fish_single(o.help);
            s += '\n';
        }
        for (const auto& [name, desc] : n.subcommands) {
            s += "complete -c tessarin " + cond + " -f -a " + fish_single(name);
            if (!desc.empty()) s += " -d " + fish_single(desc);
            s += '\n';
        }
        if (!n.positional_values.empty())
            s += "complete -c tessarin " + cond + " -f -a " + fish_single(join(n.positional_values)) + '\n';
    }
    return s;
}

// The printed loop appends words to the path up to the first that starts with a dash, and leaves
// out the last word, which is still being typed. For keys revoke it builds tessarin;keys;revoke,
// the same key the map below uses. cand pads the text to 14 columns so that short words have their
// descriptions lined up.
std::string elvish(const std::vector<Node>& nodes) {
    std::string s =
        "use builtin;\n"
        "use str;\n\n"
        "set edit:completion:arg-completer[tessarin] = {|@words|\n"
        "    fn spaces {|n|\n"
        "        builtin:repeat $n ' ' | str:join ''\n"
        "    }\n"
        "    fn cand {|text desc|\n"
        "        edit:complex-candidate $text &display=$text' '(spaces (- 14 (wcswidth $text)))$desc\n"
        "    }\n"
        "    var command = 'tessarin'\n"
        "    for word $words[1..(- (count $words) 1)] {\n"
        "        if (str:has-prefix $word '-') {\n"
        "            break\n"
        "        }\n"
        "        set command = $command';'$word\n"
        "    }\n"
        "    var completions = [\n";
    for (const auto& n : nodes) {
        s += "        &" + doubled_single(key_of(n.path, ";")) + "= {\n";
        for (const auto& o : n.options) {
            if (o.short_name)
                s += "            cand -" + std::string{*o.short_name} + ' ' + doubled_single(o.help) + '\n';
            if (o.long_name) s += "            cand --" + *o.long_name + ' ' + doubled_single(o.help) + '\n';
        }
        for (const auto& [name, desc] : n.subcommands)
            s += "            cand " + name + ' ' + doubled_single(desc) + '\n';
        for (const auto& v : n.positional_values) s += "            cand " + v.name + " ''\n";
        s += "        }\n";
    }
    // Indexing an elvish map with a missing key raises an exception, so a path without an entry is
    // tested for first and offers nothing.
    s += "    ]\n"
         "    if (has-key $completions $command) {\n"
         "        $completions[$command]\n"
         "    }\n"
         "}\n";
    return s;
}

// The printed loop joins the command's elements with ";" and stops at the first that is not a bare
// word, starts with a dash or equals the word being completed. The switch then picks the node with
// that key.
std::string powershell(const std::vector<Node>& nodes) {
    std::string s =
        "using namespace System.Management.Automation\n"
        "using namespace System.Management.Automation.Language\n\n"
        "Register-ArgumentCompleter -Native -CommandName 'tessarin' -ScriptBlock {\n"
        "    param($wordToComplete, $commandAst, $cursorPosition)\n\n"
        "    $commandElements = $commandAst.CommandElements\n"
        "    $command = @(\n"
        "        'tessarin'\n"
        "        for ($i = 1; $i -lt $commandElements.Count; $i++) {\n"
        "            $element = $commandElements[$i]\n"
        "            if ($element -isnot [StringConstantExpressionAst] -or\n"
        "                $element.StringConstantType -ne [StringConstantType]::BareWord -or\n"
        "                $element.Value.StartsWith('-') -or\n"
        "                $element.Value -eq $wordToComplete) {\n"
        "                break\n"
        "        }\n"
        "        $element.Value\n"
        "    }) -join ';'\n\n"
        "    $completions = @(switch ($command) {\n";
    for (const auto& n : nodes) {
        s += "        " + doubled_single(key_of(n.path, ";")) + " {\n";
        auto result = [&](const std::string& text, const std::string& kind, const std::string& desc) {
            // CompletionResult rejects an empty tooltip, so a word without a description stands in
            // for its own.
            const std::string shown = desc.empty() ? text : desc;
            s += "            [CompletionResult]::new(" + doubled_single(text) + ", " + doubled_single(text) +
                 ", [CompletionResultType]::" + kind + ", " + doubled_single(shown) + ")\n";
        };
        for (const auto& o : n.options) {
            if (o.short_name) result(std::string{'-', *o.short_name}, "ParameterName", o.help);
            if (o.long_name) result("--" + *o.long_name, "ParameterName", o.help);
        }
        for (const auto& [name, desc] : n.subcommands) result(name, "ParameterValue", desc);
        for (const auto& v : n.positional_values) result(v.name, "ParameterValue", "");
        s += "            break\n        }\n";
    }
    // The switch yields all the words of the command; the typed prefix is applied here, before
    // sorting.
    s += "    })\n\n"
         "    $completions.Where{ $_.CompletionText -like \"$wordToComplete*\" } |\n"
         "        Sort-Object -Property ListItemText\n"
         "}\n";
    return s;
}

}  // namespace

std::string completion_script(const Command& root, CompletionShell shell) {
    const std::vector<Node> nodes = nodes_of(root);
    switch (shell) {
        case CompletionShell::bash:
            return bash(nodes);
        case CompletionShell::elvish:
            return elvish(nodes);
        case CompletionShell::fish:
            return fish(nodes);
        case CompletionShell::powershell:
            return powershell(nodes);
        // Leaves the switch for the return below, so the function ends in a return whatever value
        // it is given.
        case CompletionShell::zsh:
            break;
    }
    return zsh(nodes);
}

}  // namespace tessarin::cli
