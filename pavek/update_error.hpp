#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/atomic_write.hpp"

namespace pavek {

/// Every failure of the self-update library, with what it carries. The
/// program turns it into its own messages; `update_error_text` is the
/// library's English text for its log lines and wrapped messages.
struct UpdateError {
    /// The build carries no public key, so no release can be verified.
    struct NotConfigured {};
    struct PublicKey {
        std::string detail;
    };
    /// A version text that is not a semantic version.
    struct Version {
        std::string version;
    };
    struct NoHome {};
    /// The refusal for an installation that may not update itself, worded.
    struct Refused {
        std::string reason;
    };
    /// The HTTP client's failure, as its own text.
    struct Network {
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
        std::string detail;
    };
    /// The manifest, or other data handed to the updater, is not acceptable.
    struct Manifest {
        std::string detail;
    };
    struct NoTarget {
        std::string target;
    };
    struct Size {
        std::uint64_t expected;
        std::uint64_t actual;
    };
    /// SHA-256 digests in lower-case hexadecimal.
    struct Sha {
        std::string expected;
        std::string actual;
    };
    struct ArchiveFormat {
        std::string format;
    };
    /// The file name looked for in the archive.
    struct BinaryMissing {
        std::string name;
    };
    struct ArchiveCorrupt {
        std::string detail;
    };
    /// Why the downloaded program fails its trial run.
    struct Binary {
        std::string detail;
    };
    struct BelowMinimum {
        std::string version;
        std::string minimum;
    };
    struct Replace {
        tessarin::platform::IoError error;
    };
    /// Any other file or process failure.
    struct Io {
        tessarin::platform::IoError error;
    };

    using Value = std::variant<NotConfigured, PublicKey, Version, NoHome, Refused, Network, Status, TooLarge, Signature,
                               Manifest, NoTarget, Size, Sha, ArchiveFormat, BinaryMissing, ArchiveCorrupt, Binary,
                               BelowMinimum, Replace, Io>;
    Value value;
};

/// The library's English text of an error.
std::string update_error_text(const UpdateError& error);

}  // namespace pavek
