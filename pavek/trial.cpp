#include "pavek/trial.hpp"

#include <array>
#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "pavek/leftovers.hpp"
#include "platform/atomic_write.hpp"
#include "platform/process.hpp"
#include "platform/process_group.hpp"
#include "platform/signal_cleanup.hpp"
#include "platform/utf8_text.hpp"

namespace pavek {

namespace {

namespace fs = std::filesystem;
namespace platform = tessarin::platform;

platform::IoError system_error(int error) {
    const std::error_code code(error, std::system_category());
    return platform::IoError{code, code.message()};
}

constexpr std::size_t probe_output_limit = 4096;
constexpr auto probe_limit = std::chrono::seconds(10);
constexpr auto probe_poll = std::chrono::milliseconds(20);

UpdateError binary(std::string detail) { return UpdateError{UpdateError::Binary{std::move(detail)}}; }

/// The second word of `text`, split at Unicode white space.
std::string_view second_word(std::string_view text) {
    // The end of the run from `pos` of characters that are (or are not) white space.
    auto run_end = [&](std::size_t pos, bool white) {
        while (pos < text.size()) {
            std::size_t next = pos;
            if (platform::is_white_space(platform::decode_utf8_lossy(text, next)) != white) break;
            pos = next;
        }
        return pos;
    };
    std::size_t pos = 0;
    for (int word = 1; pos < text.size(); ++word) {
        const std::size_t start = run_end(pos, true);
        pos = run_end(start, false);
        if (word == 2 && pos > start) return text.substr(start, pos - start);
    }
    return {};
}

/// A trial copy or the new copy beside the executable: held while it exists
/// (see leftovers.hpp), removed when dropped, and by SIGINT, SIGTERM and
/// SIGHUP too.
struct HeldFile {
    platform::CleanupOnSignal cleanup;
    platform::TempFile file;  // after `cleanup`: removed before the signals forget it
};

std::expected<HeldFile, platform::IoError> create_held_file(const platform::TempFileSpec& spec,
                                                            const fs::path& folder) {
    auto file = platform::create_temp_file(spec, folder);
    if (!file) return std::unexpected(std::move(file.error()));
    (void)hold_while_open(file->fd());
    auto cleanup = platform::CleanupOnSignal::file(file->path());
    return HeldFile{std::move(cleanup), std::move(*file)};
}

}  // namespace

std::expected<void, platform::IoError> copy_file_into(const fs::path& from, int into) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return std::unexpected(system_error(errno));
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : 0;
            ::close(in);
            if (error != 0) return std::unexpected(system_error(error));
            return {};
        }
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::write(into, buffer.data() + written, static_cast<std::size_t>(n - written));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                const int error = errno;
                ::close(in);
                return std::unexpected(system_error(error));
            }
            written += w;
        }
    }
}

std::expected<void, UpdateError> check_folder_space(const fs::path& new_program, const fs::path& folder,
                                                    std::string_view base_name, const CopyInto& copy) {
    const platform::TempFileSpec spec{space_trial_prefix(base_name), "", 6};
    // Each trial file removes itself when dropped: the second goes first, and
    // a failed copy takes its own file and the earlier one with it.
    std::vector<HeldFile> trials;
    trials.reserve(2);
    for (int i = 0; i < 2; ++i) {
        auto trial = create_held_file(spec, folder);
        if (!trial) return std::unexpected(UpdateError{UpdateError::Io{std::move(trial.error())}});
        trials.push_back(std::move(*trial));
        if (auto copied = copy(new_program, trials.back().file.fd()); !copied)
            return std::unexpected(UpdateError{UpdateError::Io{std::move(copied.error())}});
    }
    while (!trials.empty()) trials.pop_back();
    return {};
}

std::expected<void, UpdateError> probe_new_binary(const fs::path& new_program, const SemVer& expected,
                                                  platform::Clock& clock) {
    // Absolute, so that a bare name is never looked up on PATH.
    std::error_code ignored;
    fs::path absolute = fs::absolute(new_program, ignored);
    if (absolute.empty()) absolute = new_program.is_absolute() ? new_program : fs::path(".") / new_program;
    const std::vector<std::string> argv{absolute.string(), "--version"};
    // In a group of its own, ended on every way out, so that nothing the new
    // program starts outlives its trial; and ended by the system with this
    // thread, should the updater be killed outright while it waits.
    auto child = platform::start_piped_process(argv, {.new_group = true, .end_with_parent = true});
    if (!child) return std::unexpected(binary("it does not start here: " + child.error()));
    const platform::ProcessGroupEnd group_end(child->pid);

    // The output is read while the program runs, so that one printing more
    // than a pipe holds still ends; only the first 4096 bytes are kept.
    std::string output;
    const auto started = clock.now();
    std::optional<platform::ProcessExit> exit;
    for (;;) {
        platform::drain_pipe(child->output, output, probe_output_limit);
        auto polled = platform::poll_process(child->pid);
        if (!polled) {
            ::close(child->output);
            return std::unexpected(binary(polled.error()));
        }
        if (*polled) {
            exit = *polled;
            break;
        }
        if (std::chrono::duration_cast<std::chrono::seconds>(clock.now() - started) >= probe_limit) {
            platform::end_process_group(child->pid);
            ::close(child->output);
            (void)platform::wait_process(child->pid);
            return std::unexpected(binary("it did not answer `--version`"));
        }
        clock.sleep_for(probe_poll);
    }
    platform::drain_pipe(child->output, output, probe_output_limit);
    ::close(child->output);

    if (!exit->success())
        return std::unexpected(binary(
            fmt::format("`--version` ended with {}", exit->signaled ? fmt::format("signal: {}", exit->code)
                                                                    : fmt::format("exit code: {}", exit->code))));
    if (!platform::is_valid_utf8(output)) output.clear();
    const std::string version = expected.to_string();
    if (second_word(output) == version) return {};
    return std::unexpected(
        binary(fmt::format("it says {}, and the manifest says {}", platform::trim_white_space(output), version)));
}

namespace {

/// Copies `new_program` beside `executable`, takes it to the disk and renames
/// it over the executable's path.
std::expected<void, platform::IoError> rename_into_place(const fs::path& new_program, const fs::path& executable) {
    fs::path folder = executable.parent_path();
    if (folder.empty()) folder = ".";
    auto held = create_held_file({new_copy_prefix(executable.filename().string()), "", 6}, folder);
    if (!held) return std::unexpected(std::move(held.error()));
    platform::TempFile& sibling = held->file;
    if (auto copied = copy_file_into(new_program, sibling.fd()); !copied) return std::unexpected(copied.error());
    struct stat old;
    const mode_t mode = ::stat(executable.c_str(), &old) == 0 ? (old.st_mode & 0777) | 0100 : 0755;
    if (::fchmod(sibling.fd(), mode) != 0 || ::fsync(sibling.fd()) != 0) return std::unexpected(system_error(errno));
    if (::rename(sibling.path().c_str(), executable.c_str()) != 0) return std::unexpected(system_error(errno));
    sibling.release();
    return {};
}

}  // namespace

std::expected<void, UpdateError> replace_running_executable(const fs::path& new_program, const fs::path& executable,
                                                            const DebugEvent& debug) {
    auto replaced = rename_into_place(new_program, executable);
    if (replaced) return {};
    struct stat info;
    if (::lstat(executable.c_str(), &info) != 0) {
        // The old file is gone already: the new one is put at its path.
        std::error_code ignored;
        if (fs::copy_file(new_program, executable, fs::copy_options::overwrite_existing, ignored)) {
            if (debug)
                debug("pavek_updater",
                      fmt::format("the replacement failed after moving the binary away; the new one was copied in "
                                  "error={}",
                                  replaced.error().text));
            return {};
        }
    }
    return std::unexpected(UpdateError{UpdateError::Replace{std::move(replaced.error())}});
}

}  // namespace pavek
