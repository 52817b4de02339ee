#pragma once

#include <chrono>
#include <expected>
#include <optional>

#include <asio/awaitable.hpp>

#include "pavek/http.hpp"
#include "pavek/manifest.hpp"

namespace pavek {

/// The manifest of the latest release, or of `version` when one is asked for,
/// with its signature checked against the build's key before it is read. In
/// this order: no key is `NotConfigured` before any request; the manifest,
/// then its signature are fetched (each with the whole `total` time-out, 30 s
/// when none is given); the signature must be UTF-8 and hold; the manifest
/// must read; an asked version must be the one described in all five parts.
asio::awaitable<std::expected<Manifest, UpdateError>> fetch_manifest(
    const UpdaterConfig& config, const std::optional<SemVer>& version,
    std::optional<std::chrono::milliseconds> total = std::nullopt);

/// The update the latest manifest offers, if any.
asio::awaitable<std::expected<std::optional<AvailableUpdate>, UpdateError>> check_for_update(
    const UpdaterConfig& config);

}  // namespace pavek
