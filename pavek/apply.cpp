/*
 * Replaces the running program with another release. apply_update first turns away installations
 * that cannot update, lets choose_release pick a manifest and passes it to install_chosen;
 * install_release starts from a manifest it is given. install_chosen checks the archive's address,
 * downloads into a temporary folder while hashing, extracts the program, probes it and only then
 * replaces the executable. Each of these steps must succeed before the next begins, and a failure
 * comes back as an UpdateError. Writing the install record comes last and cannot fail the update.
 */
#include "pavek/apply.hpp"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <sodium.h>

#include "pavek/extract.hpp"
#include "pavek/fetch.hpp"
#include "pavek/install.hpp"
#include "pavek/leftovers.hpp"
#include "pavek/release.hpp"
#include "platform/ascii.hpp"
#include "platform/signal_cleanup.hpp"
#include "platform/url.hpp"
#include "platform/utf8_text.hpp"

namespace pavek {

namespace {

namespace fs = std::filesystem;
namespace platform = tessarin::platform;

UpdateError archive_manifest_error(std::string detail) { return UpdateError{UpdateError::Manifest{std::move(detail)}}; }

// A given what goes before the system's message, as in "archive file: No space left on device";
// the error code itself is kept beside the text.
UpdateError apply_io_error(int error, std::string_view what = {}) {
    const std::error_code code(error, std::system_category());
    std::string text = code.message();
    if (!what.empty()) text = fmt::format("{}: {}", what, text);
    return UpdateError{UpdateError::Io{platform::IoError{code, std::move(text)}}};
}

std::optional<std::uint16_t> scheme_default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

// Makes an address without a port comparable to one that spells out the default: https with no
// port and https with 443 both give 443. For a scheme not listed above a missing port stays empty,
// and two empty ones compare equal.
std::optional<std::uint16_t> effective_port(const platform::Url& url) {
    return url.port ? url.port : scheme_default_port(url.scheme);
}

// The accepted name is later joined to the temporary folder's path, so it must stay a single
// component there. Refusing a leading dot rules out "." and ".." along with hidden names, and the
// list of allowed characters rules out slashes, percent signs and bytes outside ASCII.
bool plain_file_name(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                             c == '.' || c == '_';
        if (!allowed) return false;
    }
    return true;
}

/// A new folder of its own in the system's temporary folder, held (see
/// leftovers.hpp) and removed with everything in it when dropped, or by
/// SIGINT, SIGTERM and SIGHUP.
class UpdateFolder {
public:
    static std::expected<UpdateFolder, UpdateError> create() {
        std::string pattern = (temp_root() / UPDATE_FOLDER_PREFIX).string() + "XXXXXX";
        // mkdtemp replaces the six X characters in place, so from here on pattern holds the real
        // path. It makes the folder accessible to its owner only.
        if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(apply_io_error(errno, "temporary folder"));
        // Made before the open, so that the destructor removes the new folder if the open fails.
        UpdateFolder folder(pattern);
        folder.fd_ = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder.fd_ < 0) return std::unexpected(apply_io_error(errno, "temporary folder"));
        // Where locks are not to be had, nothing is swept either: the folder is only removed at the end.
        (void)hold_while_open(folder.fd_);
        folder.cleanup_ = platform::CleanupOnSignal::folder(folder.path_, folder.fd_);
        return folder;
    }
    // The source is left with an empty path and -1, so its destructor removes and closes nothing.
    // Otherwise returning the folder from create would delete what was just made.
    UpdateFolder(UpdateFolder&& other) noexcept
        : path_(std::exchange(other.path_, {})),
          fd_(std::exchange(other.fd_, -1)),
          cleanup_(std::move(other.cleanup_)) {}
    UpdateFolder& operator=(UpdateFolder&&) = delete;
    ~UpdateFolder() {
        // The order matters: the files are removed while the descriptor is still held and the
        // signal cleanup still stands, so an interruption during the removal is covered too. The
        // cleanup was given fd_, so it is dropped before that number is closed and can be reused.
        // Errors of the removal are ignored, as a destructor has no way to report them.
        if (!path_.empty()) {
            std::error_code ignored;
            fs::remove_all(path_, ignored);
        }
        cleanup_ = {};
        if (fd_ >= 0) ::close(fd_);
    }
    const fs::path& path() const { return path_; }

private:
    explicit UpdateFolder(fs::path path) : path_(std::move(path)) {}
    fs::path path_;
    int fd_ = -1;
    platform::CleanupOnSignal cleanup_;
};

/// Closes its descriptor on every path.
struct ArchiveFile {
    int fd = -1;
    ~ArchiveFile() {
        if (fd >= 0) ::close(fd);
    }
    /// Closes now; the system's error of the close, or 0.
    int close() {
        // The descriptor is given up before the result is known, so the destructor does not close
        // it a second time, even when this close fails. Call it only while a file is open; with -1
        // the system answers EBADF.
        const int result = ::close(std::exchange(fd, -1));
        return result == 0 ? 0 : errno;
    }
};

std::expected<void, int> write_archive_piece(int fd, std::string_view bytes) {
    // A write may take less than it was offered: if 6 of 10 bytes are taken, the next turn offers
    // the other 4. An interrupted call is repeated with the same bytes, and an empty piece
    // succeeds without a call.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return std::unexpected(errno);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::string digest_hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // The high half of the byte comes first, so 0xa7 gives "a7". The digits are lower case,
        // which the comparison in download_archive relies on.
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0f];
    }
    return out;
}

/// Streams the archive at `url` into `file`: each piece is counted, hashed
/// and written as it arrives, never held whole.
asio::awaitable<std::expected<void, UpdateError>> download_archive(const UpdaterHttpClient& client,
                                                                   const std::string& url, const Target& target,
                                                                   const fs::path& file) {
    using Result = std::expected<void, UpdateError>;
    // The request goes out before the file is made, so that a refused one leaves nothing behind.
    ArchiveFile out;
    crypto_hash_sha256_state sha;
    crypto_hash_sha256_init(&sha);
    std::uint64_t count = 0;
    std::optional<UpdateError> stopped;
    bool opened = false;
    // The callback holds references to locals of this coroutine. They live in its frame, so they
    // remain valid while send_get is awaited. Returning false ends the transfer, with the reason
    // left in stopped.
    const std::function<bool(std::string_view)> on_chunk = [&](std::string_view chunk) {
        if (!opened) {
            opened = true;
            out.fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (out.fd < 0) {
                stopped = apply_io_error(errno, "archive file");
                return false;
            }
        }
        count += chunk.size();
        // Checked before the piece is hashed or written, so the file never grows beyond the
        // promised size. With a size of 100 and pieces of 60 and 50, the second brings count to
        // 110 and none of it is stored.
        if (count > target.size) {
            stopped = UpdateError{UpdateError::Size{target.size, count}};
            return false;
        }
        crypto_hash_sha256_update(&sha, reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size());
        if (auto written = write_archive_piece(out.fd, chunk); !written) {
            stopped = apply_io_error(written.error(), "archive file");
            return false;
        }
        return true;
    };
    auto done = co_await send_get(client, url, on_chunk);
    // Looked at before done, because when the callback ended the transfer its stored error names
    // the real cause.
    if (stopped) co_return std::unexpected(std::move(*stopped));
    if (!done) co_return std::unexpected(std::move(done.error()));
    if (!opened) {
        // An empty body still leaves an (empty) archive to reject below.
        out.fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out.fd < 0) co_return std::unexpected(apply_io_error(errno, "archive file"));
    }
    // Some file systems report a failed write only at the close, so its result counts as much as
    // that of the writes.
    if (const int error = out.close(); error != 0) co_return std::unexpected(apply_io_error(error, "archive file"));
    // Catches a body that ended early; one that is too long was already stopped in the callback.
    if (count != target.size) co_return std::unexpected(UpdateError{UpdateError::Size{target.size, count}});

    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256_final(&sha, digest.data());
    const std::string actual = digest_hex(digest.data(), digest.size());
    // White space around the manifest's digest and capital letters in it make no difference: both
    // are evened out before the exact comparison with the computed text.
    std::string expected(platform::trim_white_space(target.sha256));
    for (char& c : expected) c = platform::ascii_lower(c);
    if (expected != actual) co_return std::unexpected(UpdateError{UpdateError::Sha{expected, actual}});
    co_return Result{};
}

/// Which manifest to install, or none when the running version is the one to have.
asio::awaitable<std::expected<std::optional<Manifest>, UpdateError>> choose_release(
    const UpdaterConfig& config, const std::optional<SemVer>& version) {
    using Result = std::expected<std::optional<Manifest>, UpdateError>;
    auto manifest = co_await fetch_manifest(config, version);
    if (!manifest) co_return std::unexpected(std::move(manifest.error()));
    if (!version) {
        // With no version asked for, only a strictly newer one is installed: a program at 1.4.0
        // stays as it is when the manifest says 1.4.0 or 1.3.9.
        if (manifest->version <= config.current_version) co_return Result{std::nullopt};
        co_return Result{std::move(*manifest)};
    }
    // A requested upgrade needs no second manifest. apply_update has already answered a request
    // for the running version, so what goes on below is a downgrade.
    if (*version > config.current_version) co_return Result{std::move(*manifest)};
    // A downgrade goes no lower than what the service still accepts.
    auto latest = co_await fetch_manifest(config, std::nullopt);
    if (!latest) co_return std::unexpected(std::move(latest.error()));
    // The limit itself is allowed: with min_supported at 1.3.0, a request for 1.2.0 is refused and
    // one for 1.3.0 goes through.
    if (*version < latest->min_supported)
        co_return std::unexpected(
            UpdateError{UpdateError::BelowMinimum{manifest->version.to_string(), latest->min_supported.to_string()}});
    co_return Result{std::move(*manifest)};
}

}  // namespace

std::expected<ArchiveLocation, UpdateError> check_archive_url(const Target& target, std::string_view release_base_url) {
    std::string folder_text(release_base_url);
    while (folder_text.ends_with('/')) folder_text.pop_back();
    // Whatever number of slashes the base ended in, exactly one remains. It makes the prefix test
    // below stop at a folder boundary, so that /rel/ does not match /release/app.
    folder_text += '/';
    const auto folder = platform::Url::parse(folder_text);
    if (!folder)
        return std::unexpected(archive_manifest_error(
            fmt::format("release address {}: {}", folder_text, platform::url_error_message(folder.error()))));

    const auto refuse = [&](std::string_view reason) {
        return std::unexpected(archive_manifest_error(fmt::format("archive address {}: {}", target.url, reason)));
    };
    std::string text = target.url;
    if (text.find("://") == std::string::npos) {
        // A reference relative to the folder: its path goes below the folder's.
        const std::size_t first = text.find_first_not_of('/');
        // Leading slashes are dropped, so "/app.tar.gz" and "app.tar.gz" name the same file below
        // the folder. A text that is empty or only slashes gives the folder itself, which is
        // refused at the latest for its empty file name.
        text = folder_text + (first == std::string::npos ? std::string() : text.substr(first));
    }
    const auto url = platform::Url::parse(text);
    if (!url) return refuse(platform::url_error_message(url.error()));

    const std::string path = url->path_text();
    const std::string folder_path = folder->path_text();
    // Comparing has_value as well keeps an address without a host from matching one whose host is
    // merely empty.
    const bool same_host = url->host.has_value() == folder->host.has_value() && url->host_text() == folder->host_text();
    if (url->scheme != folder->scheme || !same_host || effective_port(*url) != effective_port(*folder) ||
        url->opaque_path || !path.starts_with(folder_path))
        return refuse("not under the release folder");
    if (!url->username.empty() || !url->password.empty() || url->query) return refuse("no username, password or query");
    if (!path.starts_with('/')) return refuse("the file name is not plain");
    // The path is known to begin with a slash, so rfind finds one: /rel/1.2/app.tar.gz gives
    // app.tar.gz.
    std::string file_name = path.substr(path.rfind('/') + 1);
    if (!plain_file_name(file_name)) return refuse("the file name is not plain");
    // The address handed back is written from the parsed form that was just checked, not from the
    // manifest's text, so the download asks for what the checks saw.
    return ArchiveLocation{url->serialize(), std::move(file_name)};
}

namespace {

/// Why this installation cannot update itself at all, if it cannot.
std::optional<UpdateError> cannot_update(const UpdaterConfig& config, const ApplyContext& context) {
    // Both callers ask this before they fetch anything, so an installation that cannot update
    // causes no request. A missing key is reported ahead of a refusal by install method.
    if (!config.public_key) return UpdateError{UpdateError::NotConfigured{}};
    if (auto refused = refusal_text(detect_install_method(config, context.executable), config))
        return UpdateError{UpdateError::Refused{std::move(*refused)}};
    return std::nullopt;
}

/// Installs the release of `manifest`, once nothing stands against it.
asio::awaitable<std::expected<UpdateOutcome, UpdateError>> install_chosen(const UpdaterConfig& config,
                                                                          const Manifest& manifest,
                                                                          const ApplyContext& context) {
    using Result = std::expected<UpdateOutcome, UpdateError>;
    // The parameters are references used across suspensions, so they must live until this
    // coroutine ends. Both callers see to that by awaiting it at once.
    auto target = manifest.target(config.target);
    if (!target) co_return std::unexpected(std::move(target.error()));
    auto location = check_archive_url(*target, config.release_base_url);
    if (!location) co_return std::unexpected(std::move(location.error()));
    // download_archive accepts as many bytes as the manifest states, so limiting the stated size
    // here also limits what the download can write to disk.
    if (target->get().size > MAX_ARCHIVE_BYTES)
        co_return std::unexpected(archive_manifest_error(
            fmt::format("the archive is {} bytes, above the {} allowed", target->get().size, MAX_ARCHIVE_BYTES)));

    // Updates cut short before this one (killed, or the machine stopped) may have left theirs.
    remove_stale_update_folders(temp_root());
    // Must live to the end of the coroutine: the archive and the extracted program both lie in it,
    // and its destructor removes them after success and failure alike.
    auto folder = UpdateFolder::create();
    if (!folder) co_return std::unexpected(std::move(folder.error()));
    const fs::path archive = folder->path() / location->file_name;
    auto client = updater_http_client(config, std::nullopt);
    if (!client) co_return std::unexpected(std::move(client.error()));
    if (auto downloaded = co_await download_archive(*client, location->url, *target, archive); !downloaded)
        co_return std::unexpected(std::move(downloaded.error()));

    // Only a verified archive is opened, and only its program is run.
    const std::string program =
        config.target.find("windows") != std::string::npos ? config.binary_name + ".exe" : config.binary_name;
    const fs::path new_program = folder->path() / program;
    if (auto extracted = extract_binary(archive, location->file_name, program, new_program); !extracted)
        co_return std::unexpected(std::move(extracted.error()));

    if (!context.executable) co_return std::unexpected(apply_io_error(ENOENT, "the running executable"));
    std::error_code error;
    // Resolves symbolic links, so that the real file is replaced and a link to it stays. Started
    // through /usr/local/bin/app, a link to /opt/app/app, the program is replaced in /opt/app.
    const fs::path executable = fs::canonical(*context.executable, error);
    if (error)
        co_return std::unexpected(
            UpdateError{UpdateError::Io{platform::IoError{error, "the running executable: " + error.message()}}});
    fs::path install_folder = executable.parent_path();
    if (install_folder.empty()) install_folder = executable;

    // Leftover trial files go before the space check, so that they no longer take up room when it
    // runs.
    remove_stale_trial_files(install_folder, config.binary_name, executable.filename().string());
    if (auto space = check_folder_space(new_program, install_folder, config.binary_name); !space)
        co_return std::unexpected(std::move(space.error()));
    // Probed before the replacement, so a new program that fails here leaves the installed one in
    // place.
    if (auto probed = probe_new_binary(new_program, manifest.version); !probed)
        co_return std::unexpected(std::move(probed.error()));
    if (auto replaced = replace_running_executable(new_program, executable, context.debug); !replaced)
        co_return std::unexpected(std::move(replaced.error()));
    // The executable has already been replaced at this point, so a record that cannot be written
    // is only passed to the debug callback, if there is one, and the update still counts as done.
    if (auto recorded = write_install_record(config.install_dir, manifest.version); !recorded && context.debug)
        context.debug("pavek_updater",
                      fmt::format("could not update install.json error={}", update_error_text(recorded.error())));
    co_return Result{UpdateOutcome{config.current_version, manifest.version, true}};
}

}  // namespace

// version and context are taken by value, so the coroutine's frame owns them while it is
// suspended. config is a reference and must outlive the whole update.
asio::awaitable<std::expected<UpdateOutcome, UpdateError>> apply_update(const UpdaterConfig& config,
                                                                        std::optional<SemVer> version,
                                                                        ApplyContext context) {
    using Result = std::expected<UpdateOutcome, UpdateError>;
    const UpdateOutcome current{config.current_version, config.current_version, false};
    if (auto refused = cannot_update(config, context)) co_return std::unexpected(std::move(*refused));
    // Answers without any request, and leaves choose_release with only higher or lower versions to
    // tell apart.
    if (version && *version == config.current_version) co_return Result{current};

    auto chosen = co_await choose_release(config, version);
    if (!chosen) co_return std::unexpected(std::move(chosen.error()));
    // Two layers are opened here: chosen without a value was an error, while a value that holds no
    // manifest means there is nothing to install.
    if (!*chosen) co_return Result{current};
    co_return co_await install_chosen(config, **chosen, context);
}

// The manifest is taken as given: its version is compared neither with the running one nor with
// min_supported, so the same or an older release is installed too. The caller must make that
// choice and keep the manifest alive until the coroutine ends.
asio::awaitable<std::expected<UpdateOutcome, UpdateError>> install_release(const UpdaterConfig& config,
                                                                           const Manifest& manifest,
                                                                           ApplyContext context) {
    if (auto refused = cannot_update(config, context)) co_return std::unexpected(std::move(*refused));
    co_return co_await install_chosen(config, manifest, context);
}

}  // namespace pavek
