#pragma once
// The test service's release folder: manifests signed with the committed test
// key, and archives holding a small program that reports its version.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessarin::fake {

/// The minisign public key of the test key; only test builds carry it.
inline constexpr std::string_view kReleasePublicKey = "RWRURVNUUkVMMQWvdORdjwOyMGiGnoj20RgDuf99RrMGQQV2hFPLYXYc";

/// The only target the release folder has archives for.
inline constexpr std::string_view kReleaseTarget = "x86_64-unknown-linux-gnu";

/// What the release folder offers.
struct ReleaseFolder {
    std::string latest = "0.2.0";
    std::string min_supported = "0.1.0";
    /// Bytes of filler stored in each archive after the program.
    std::size_t padding = 0;
};

/// A minisign signature of `text` (pre-hashed algorithm) by the test key.
std::string sign_release(std::string_view text);

/// A .tar.gz whose entry "tessarin" is a shell script that runs `first` (a
/// shell line, when given) and prints "tessarin {version}", followed by
/// `padding` filler bytes in a second entry.
std::string release_archive(std::string_view version, std::size_t padding = 0, std::string_view first = {});

/// The archive's file name in a version folder.
std::string release_archive_name();

/// A manifest of `version` whose one target is `archive` at `url`.
std::string release_manifest(std::string_view version, std::string_view min_supported, std::string_view url,
                             std::string_view archive);

/// The answer of the release folder for `path` (below "/cli"), or none for a
/// path it does not hold.
std::optional<std::string> release_file(const ReleaseFolder& folder, std::string_view path);

}  // namespace tessarin::fake
