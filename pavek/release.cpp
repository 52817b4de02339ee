/*
 * Downloads a release manifest with its signature and hands it on only after the checks have
 * passed. fetch_manifest is a chain in which the first failure ends the coroutine with that step's
 * error, and the downloaded bytes reach the JSON reader only once the signature holds.
 * check_for_update runs the same chain for the latest release and compares the result with the
 * running version.
 */
#include "pavek/release.hpp"

#include "pavek/fetch.hpp"
#include "pavek/signature.hpp"
#include "platform/utf8_text.hpp"

namespace pavek {
namespace {

// Size limits in bytes given to get_limited: 1 MiB for the manifest and 4 KiB for its signature.
constexpr std::uint64_t kManifestLimit = 1048576;
constexpr std::uint64_t kSignatureLimit = 4096;
constexpr std::chrono::milliseconds kDefaultTimeout{30'000};

/// Where the first byte sequence that is not UTF-8 begins, if any.
std::optional<std::size_t> invalid_utf8_at(std::string_view bytes) {
    // Steps over whole sequences, so a returned position is the start of the bad sequence and not
    // a byte inside it.
    for (std::size_t pos = 0; pos < bytes.size();) {
        const auto scan = tessarin::platform::utf8_scan(bytes, pos);
        if (!scan.valid) return pos;
        pos += scan.length;
    }
    return std::nullopt;
}

}  // namespace

// The coroutine keeps references to config and version across its suspensions, so both must
// outlive the awaited call.
asio::awaitable<std::expected<Manifest, UpdateError>> fetch_manifest(const UpdaterConfig& config,
                                                                     const std::optional<SemVer>& version,
                                                                     std::optional<std::chrono::milliseconds> total) {
    using Result = std::expected<Manifest, UpdateError>;
    if (!config.public_key) co_return std::unexpected(UpdateError{UpdateError::NotConfigured{}});
    // For version 1.4.0 the path is /v1.4.0/manifest.json. The signature is fetched from the same
    // address with .minisig appended.
    const std::string url = version ? config.release_base_url + "/v" + version->to_string() + "/manifest.json"
                                    : config.release_base_url + "/latest.json";
    auto client = updater_http_client(config, total.value_or(kDefaultTimeout));
    if (!client) co_return std::unexpected(std::move(client.error()));

    auto manifest = co_await get_limited(*client, url, kManifestLimit);
    if (!manifest) co_return std::unexpected(std::move(manifest.error()));
    auto signature = co_await get_limited(*client, url + ".minisig", kSignatureLimit);
    if (!signature) co_return std::unexpected(std::move(signature.error()));
    if (const auto at = invalid_utf8_at(*signature)) {
        // Scanned once more at the failing position to get the length for the message.
        const auto bad = tessarin::platform::utf8_scan(*signature, *at);
        co_return std::unexpected(UpdateError{UpdateError::Signature{
            "invalid utf-8 sequence of " + std::to_string(bad.length) + " bytes from index " + std::to_string(*at)}});
    }
    // The raw bytes are verified exactly as received; parsing first would let unverified input
    // into the JSON reader.
    if (auto verified = verify_manifest_signature(*config.public_key, *manifest, *signature); !verified)
        co_return std::unexpected(std::move(verified.error()));
    auto parsed = parse_manifest(*manifest);
    if (!parsed) co_return std::unexpected(std::move(parsed.error()));
    // The signature shows who signed the manifest, not which release was asked for, so a correctly
    // signed manifest of another version is refused here.
    if (version && parsed->version != *version)
        co_return std::unexpected(UpdateError{UpdateError::Manifest{
            "asked for " + version->to_string() + ", the manifest describes " + parsed->version.to_string()}});
    co_return Result{std::move(*parsed)};
}

asio::awaitable<std::expected<std::optional<AvailableUpdate>, UpdateError>> check_for_update(
    const UpdaterConfig& config) {
    auto manifest = co_await fetch_manifest(config, std::nullopt);
    if (!manifest) co_return std::unexpected(std::move(manifest.error()));
    // An empty optional is a success meaning that nothing newer exists; failures travel as the
    // error instead.
    co_return available_update(config, *manifest);
}

}  // namespace pavek
