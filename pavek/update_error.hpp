#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

namespace pavek {

/// Every failure of the self-update library, with what it carries. The
/// program turns it into its own messages; `update_error_text` is the
/// library's English text for its log lines.
struct UpdateError {
    struct NotConfigured {};
    struct BadPublicKey {
        std::string text;
    };
    /// A version text that is not a semantic version.
    struct BadVersion {
        std::string text;
    };
    struct NoHome {};
    /// The refusal for an installation that may not update itself, worded.
    struct UnsupportedInstall {
        std::string text;
    };
    /// The HTTP client's error, as its display text.
    struct Http {
        std::string error;
    };
    struct Status {
        std::string url;
        std::uint16_t status;
    };
    struct TooLarge {
        std::string url;
        std::uint64_t limit;
    };
    struct Signature {
        std::string text;
    };
    struct Manifest {
        std::string text;
    };
    struct NoTarget {
        std::string target;
    };
    struct SizeMismatch {
        std::uint64_t expected;
        std::uint64_t actual;
    };
    /// SHA-256 digests as text.
    struct ShaMismatch {
        std::string expected;
        std::string actual;
    };
    struct UnsupportedArchive {
        std::string text;
    };
    /// The file name looked for in the archive.
    struct BinaryMissing {
        std::string name;
    };
    struct Archive {
        std::string text;
    };
    /// Why the downloaded program is unusable.
    struct Binary {
        std::string text;
    };
    struct BelowMinimum {
        std::string version;
        std::string minimum;
    };
    struct Replace {
        std::error_code error;
    };
    struct Io {
        std::error_code error;
    };

    using Value = std::variant<NotConfigured, BadPublicKey, BadVersion, NoHome, UnsupportedInstall, Http, Status,
                               TooLarge, Signature, Manifest, NoTarget, SizeMismatch, ShaMismatch, UnsupportedArchive,
                               BinaryMissing, Archive, Binary, BelowMinimum, Replace, Io>;
    Value value;
};

/// The library's English text of an error.
inline std::string update_error_text(const UpdateError& error) {
    using E = UpdateError;
    return std::visit(
        [](const auto& e) -> std::string {
            using V = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<V, E::NotConfigured>)
                return "updates are not configured in this build";
            else if constexpr (std::is_same_v<V, E::BadPublicKey>)
                return "invalid public key in this build: " + e.text;
            else if constexpr (std::is_same_v<V, E::BadVersion>)
                return "invalid version " + e.text;
            else if constexpr (std::is_same_v<V, E::NoHome>)
                return "cannot locate the home directory";
            else if constexpr (std::is_same_v<V, E::UnsupportedInstall>)
                return e.text;
            else if constexpr (std::is_same_v<V, E::Http>)
                return "network error: " + e.error;
            else if constexpr (std::is_same_v<V, E::Status>)
                return fmt::format("{}: server answered HTTP {}", e.url, e.status);
            else if constexpr (std::is_same_v<V, E::TooLarge>)
                return fmt::format("{}: response larger than {} bytes", e.url, e.limit);
            else if constexpr (std::is_same_v<V, E::Signature>)
                return "manifest signature verification failed: " + e.text;
            else if constexpr (std::is_same_v<V, E::Manifest>)
                return "invalid manifest: " + e.text;
            else if constexpr (std::is_same_v<V, E::NoTarget>)
                return "no release for target " + e.target;
            else if constexpr (std::is_same_v<V, E::SizeMismatch>)
                return fmt::format("downloaded archive has the wrong size (expected {} bytes, got {})", e.expected,
                                   e.actual);
            else if constexpr (std::is_same_v<V, E::ShaMismatch>)
                return fmt::format("downloaded archive failed SHA-256 verification (expected {}, got {})", e.expected,
                                   e.actual);
            else if constexpr (std::is_same_v<V, E::UnsupportedArchive>)
                return "unsupported archive format: " + e.text;
            else if constexpr (std::is_same_v<V, E::BinaryMissing>)
                return "archive does not contain " + e.name;
            else if constexpr (std::is_same_v<V, E::Archive>)
                return "archive is corrupt: " + e.text;
            else if constexpr (std::is_same_v<V, E::Binary>)
                return "the downloaded binary cannot be used: " + e.text;
            else if constexpr (std::is_same_v<V, E::BelowMinimum>)
                return fmt::format("version {} is older than the oldest supported, {}", e.version, e.minimum);
            else if constexpr (std::is_same_v<V, E::Replace>)
                return "could not replace the running executable: " + e.error.message();
            else
                return e.error.message();
        },
        error.value);
}

}  // namespace pavek
