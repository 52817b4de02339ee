/*
 * Carries out the update command. A check-only run asks for the latest release, prints what it
 * found and ends before the install method is looked at, so it works for an installation that
 * would be refused. Otherwise the run goes through refusal, choice of target, question,
 * installation and refresh of the skills, and a failure on the way ends it with an error. The
 * target is either a parsed version or a fetched manifest, and that choice decides which install
 * call is made at the end. Results go to stdout as JSON or as a rendered message, while the
 * question goes to stderr.
 */
#include "src/commands/update.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "pavek/apply.hpp"
#include "pavek/install.hpp"
#include "pavek/release.hpp"
#include "platform/lowercase.hpp"
#include "platform/utf8_text.hpp"
#include "src/base/error_output.hpp"
#include "src/base/output.hpp"
#include "src/commands/query_input.hpp"
#include "l10n/render.hpp"
#include "src/session/settings.hpp"
#include "src/ui/appearance.hpp"
#include "src/updates/auto_update.hpp"
#include "src/updates/messages.hpp"
#include "src/updates/updater.hpp"

namespace tessarin::commands::update {

namespace {

using Result = std::expected<std::uint8_t, CliError>;

// With no update available, "latest" stays an empty value instead of repeating the current
// version, so a reader of the JSON has to look at "available" first.
std::expected<void, CliError> print_check(const Settings& settings, const pavek::SemVer& current,
                                          const std::optional<pavek::AvailableUpdate>& available) {
    if (settings.style.json) {
        protocol::JsonValue doc = protocol::JsonValue::object();
        doc["current"] = current.to_string();
        doc["latest"] = available ? protocol::JsonValue(available->latest.to_string()) : protocol::JsonValue();
        doc["available"] = available.has_value();
        // The test of `available` comes first because `required` can only be read when there is an
        // update; without one this is false.
        doc["forced"] = available && available->required;
        return print_json(settings.style.stdout_terminal, doc);
    }
    if (!available)
        return print_line(
            render_text_to_string(Text::message("update-up-to-date").arg("version", current.to_string())));
    return print_line(render_text_to_string(
        (available->required ? Text::message("update-available-required") : Text::message("update-available"))
            .arg("latest", available->latest.to_string())
            .arg("current", current.to_string())));
}

/// Why an installation not made by the install script updates another way.
std::optional<CliError> refusal(const pavek::InstallMethod& method, const pavek::UpdaterConfig& config) {
    using M = pavek::InstallMethod;
    // An empty result means the update may go on; each other method ends in an error that becomes
    // the command's result.
    if (std::holds_alternative<M::Script>(method.value)) return std::nullopt;
    if (std::holds_alternative<M::Homebrew>(method.value))
        return CliError::internal(Text::message("errors-refuse-homebrew"));
    if (std::holds_alternative<M::Scoop>(method.value)) return CliError::internal(Text::message("errors-refuse-scoop"));
    if (std::holds_alternative<M::Cargo>(method.value))
        return CliError::internal(Text::message("errors-refuse-cargo").arg("command", config.cargo_command));
    // Whatever matched none of the kinds above is refused too, so a newly added install method
    // stays refused until it gets a case here.
    return CliError::internal(Text::message("errors-refuse-unknown"));
}

}  // namespace

// Used both when no newer release is found and when the installation reports that nothing changed;
// the caller passes the version that is in place.
std::expected<void, CliError> print_up_to_date(bool json, bool pretty, const pavek::SemVer& version) {
    if (json) {
        protocol::JsonValue doc = protocol::JsonValue::object();
        doc["current"] = version.to_string();
        doc["updated"] = false;
        return print_json(pretty, doc);
    }
    return print_line(render_text_to_string(Text::message("update-up-to-date").arg("version", version.to_string())));
}

std::expected<bool, CliError> confirm(const pavek::SemVer& current, const pavek::SemVer& target) {
    print_err_line(render_text_to_string(
        Text::message("update-confirm").arg("from", current.to_string()).arg("to", target.to_string())));
    auto line = read_stdin_line();
    if (!line) return std::unexpected(std::move(line.error()));
    // End of input becomes an empty reply, which matches nothing below since empty words are
    // skipped. Only the reply is lowercased, so the words in the message must be in lower case
    // already.
    const std::string reply = platform::lowercase(platform::trim_white_space(line->value_or("")));
    const std::string words = render_text_to_string(Text::message("update-confirm-yes"));
    // The words of yes, split at white space.
    std::string word;
    // Runs one step past the last byte, so that the end closes the last word as white space does.
    // With "y yes", the space at 1 compares "y" and the step at 5, the size, compares "yes".
    for (std::size_t pos = 0; pos <= words.size();) {
        std::size_t next = pos;
        const bool end = pos == words.size();
        const char32_t c = end ? U' ' : platform::decode_utf8_lossy(words, next);
        if (end || platform::is_white_space(c)) {
            if (!word.empty() && word == reply) return true;
            word.clear();
            if (end) break;
        } else {
            // Copies all the bytes of the decoded character, from `pos` up to `next`, so words
            // outside ASCII stay whole.
            word.append(words, pos, next - pos);
        }
        pos = end ? pos + 1 : next;
    }
    return false;
}

// `args` is taken by value and so lives in the coroutine across each wait; `settings` is a
// reference and must outlive the whole run.
asio::awaitable<Result> run(const Settings& settings, cli::UpdateArgs args) {
    auto config = updates::updater_config(settings);
    if (!config) co_return std::unexpected(std::move(config.error()));
    const bool json = settings.style.json;
    const bool pretty = settings.style.stdout_terminal;

    if (args.check) {
        auto available = co_await pavek::check_for_update(*config);
        if (!available) co_return std::unexpected(updates::updater_error_message(std::move(available.error())));
        if (auto printed = print_check(settings, config->current_version, *available); !printed)
            co_return std::unexpected(std::move(printed.error()));
        co_return exit_code::success;
    }

    const auto context = updates::apply_context();
    if (auto refused = refusal(pavek::detect_install_method(*config, context.executable), *config))
        co_return std::unexpected(std::move(*refused));

    // Either the version asked for, whose manifest is fetched once the
    // question is answered, or the latest release as its manifest was shown:
    // that one manifest is installed, whatever is published meanwhile.
    std::optional<pavek::SemVer> asked;
    // Exactly one of `asked` and `latest` is set after the branch below. The question and the
    // install step both rely on this when they read `*asked` without a check.
    std::optional<pavek::Manifest> latest;
    if (args.version) {
        // Drops each leading "v", so "v1.2.0" is parsed as "1.2.0"; the error below still shows
        // the text as it was typed.
        std::string_view text = *args.version;
        while (text.starts_with('v')) text.remove_prefix(1);
        auto parsed = pavek::SemVer::parse(text);
        if (!parsed)
            co_return std::unexpected(
                CliError::usage(Text::message("errors-not-a-version").arg("version", *args.version)));
        asked = std::move(*parsed);
        // Not asked about an update that cannot be made.
        if (!config->public_key)
            co_return std::unexpected(
                updates::updater_error_message(pavek::UpdateError{pavek::UpdateError::NotConfigured{}}));
    } else {
        auto manifest = co_await pavek::fetch_manifest(*config, std::nullopt);
        if (!manifest) co_return std::unexpected(updates::updater_error_message(std::move(manifest.error())));
        // Nothing newer ends the run successfully, before any question is asked.
        if (!pavek::available_update(*config, *manifest)) {
            if (auto printed = print_up_to_date(json, pretty, config->current_version); !printed)
                co_return std::unexpected(std::move(printed.error()));
            co_return exit_code::success;
        }
        latest = std::move(*manifest);
    }

    // Without a terminal to ask at, the update goes ahead as if `-y` had been given.
    if (!args.yes && ui::appearance::is_interactive(json)) {
        auto yes = confirm(config->current_version, latest ? latest->version : *asked);
        if (!yes) co_return std::unexpected(std::move(yes.error()));
        // A "no" is returned as an error, so a caller can tell a cancelled update from one that
        // had nothing to do.
        if (!*yes) co_return std::unexpected(CliError::internal(Text::message("errors-update-cancelled")));
    }

    std::expected<pavek::UpdateOutcome, pavek::UpdateError> outcome;
    if (latest)
        outcome = co_await pavek::install_release(*config, *latest, context);
    else
        outcome = co_await pavek::apply_update(*config, asked, context);
    if (!outcome) co_return std::unexpected(updates::updater_error_message(std::move(outcome.error())));
    // Reached, for one, by a requested version, which was not compared with the current one above;
    // the installer decides whether anything changed.
    if (!outcome->updated) {
        if (auto printed = print_up_to_date(json, pretty, outcome->to); !printed)
            co_return std::unexpected(std::move(printed.error()));
        co_return exit_code::success;
    }
    // Done only after a real change of version, and before printing, so that a failing stdout
    // cannot skip it.
    updates::refresh_skills_after_update();
    std::expected<void, CliError> printed;
    if (json) {
        protocol::JsonValue doc = protocol::JsonValue::object();
        doc["from"] = outcome->from.to_string();
        doc["to"] = outcome->to.to_string();
        doc["updated"] = true;
        printed = print_json(pretty, doc);
    } else {
        printed = print_line(render_text_to_string(
            Text::message("update-updated").arg("from", outcome->from.to_string()).arg("to", outcome->to.to_string())));
    }
    if (!printed) co_return std::unexpected(std::move(printed.error()));
    co_return exit_code::success;
}

}  // namespace tessarin::commands::update
