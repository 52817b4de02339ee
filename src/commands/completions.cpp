/*
 * Renders the shell completion script from a freshly built command definition and writes it to
 * stdout, holding the output lock for the write alone.
 */
#include "src/commands/completions.hpp"

#include <cerrno>
#include <mutex>
#include <unistd.h>

#include "src/cli/definition.hpp"
#include "src/base/output.hpp"

namespace tessarin::commands {

std::expected<void, CliError> write_completions(cli::CompletionShell shell) {
    std::string script;
    {
        cli::Command root = cli::command();
        // The root takes its display name from cli_command, which must happen before the script is
        // generated from it.
        root.display_name = std::string{cli::Cli::cli_command.name};
        script = cli::completion_script(root, shell);
    }
    std::error_code error;
    {
        const std::lock_guard lock(stdout_mutex());
        error = write_all(STDOUT_FILENO, script);
    }
    if (!error || error == std::errc::broken_pipe) return {};
    return std::unexpected(stdout_failure(error));
}

}  // namespace tessarin::commands
