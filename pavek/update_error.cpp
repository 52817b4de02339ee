/*
 * Turns an UpdateError into one line of English by visiting the variant it holds. The
 * alternative's type picks the sentence at compile time, and the data it carries (a detail, a URL,
 * sizes, digests) is put into that sentence. Nothing is kept between calls and the error is only
 * read.
 */
#include "pavek/update_error.hpp"

#include <type_traits>

#include <fmt/format.h>

#include "platform/utf8_text.hpp"

namespace pavek {

// The result has no trailing newline. Refused and Io come back as their own text without a prefix,
// so whoever fills those two must supply wording that stands alone.
std::string update_error_text(const UpdateError& error) {
    using E = UpdateError;
    // The lambda names std::string as its return type because std::visit needs one type for all
    // alternatives, while some branches return a plain literal and others a built string.
    return std::visit(
        [](const auto& e) -> std::string {
            using V = std::decay_t<decltype(e)>;
            // The chain tests exact types, so the order of the branches does not matter except for
            // the last. The final else serves Io; a new alternative without its own branch lands
            // there too, and compiles only if it has an error member with a text.
            if constexpr (std::is_same_v<V, E::NotConfigured>)
                return "updates are not configured in this build";
            else if constexpr (std::is_same_v<V, E::PublicKey>)
                return "invalid public key in this build: " + e.detail;
            else if constexpr (std::is_same_v<V, E::Version>)
                return "invalid version " + tessarin::platform::quoted_literal(e.version);
            else if constexpr (std::is_same_v<V, E::NoHome>)
                return "cannot locate the home directory";
            else if constexpr (std::is_same_v<V, E::Refused>)
                return e.reason;
            else if constexpr (std::is_same_v<V, E::Network>)
                return "network error: " + e.error;
            else if constexpr (std::is_same_v<V, E::Status>)
                return fmt::format("{}: server answered HTTP {}", e.url, e.status);
            else if constexpr (std::is_same_v<V, E::TooLarge>)
                return fmt::format("{}: response larger than {} bytes", e.url, e.limit);
            else if constexpr (std::is_same_v<V, E::Signature>)
                return "manifest signature verification failed: " + e.detail;
            else if constexpr (std::is_same_v<V, E::Manifest>)
                return "invalid manifest: " + e.detail;
            else if constexpr (std::is_same_v<V, E::NoTarget>)
                return "no release for target " + e.target;
            else if constexpr (std::is_same_v<V, E::Size>)
                return fmt::format("downloaded archive has the wrong size (expected {} bytes, got {})", e.expected,
                                   e.actual);
            else if constexpr (std::is_same_v<V, E::Sha>)
                return fmt::format("downloaded archive failed SHA-256 verification (expected {}, got {})", e.expected,
                                   e.actual);
            else if constexpr (std::is_same_v<V, E::ArchiveFormat>)
                return "unsupported archive format: " + e.format;
            else if constexpr (std::is_same_v<V, E::BinaryMissing>)
                return "archive does not contain " + e.name;
            else if constexpr (std::is_same_v<V, E::ArchiveCorrupt>)
                return "archive is corrupt: " + e.detail;
            else if constexpr (std::is_same_v<V, E::Binary>)
                return "the downloaded binary cannot be used: " + e.detail;
            else if constexpr (std::is_same_v<V, E::BelowMinimum>)
                return fmt::format("version {} is older than the oldest supported, {}", e.version, e.minimum);
            else if constexpr (std::is_same_v<V, E::Replace>)
                return "could not replace the running executable: " + e.error.text;
            else
                return e.error.text;
        },
        error.value);
}

}  // namespace pavek
