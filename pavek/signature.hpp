#pragma once

#include <expected>
#include <string_view>

#include "pavek/update_error.hpp"

namespace pavek {

/// Checks a minisign signature of `manifest` (its bytes as received) against
/// the build's public key: the key must read as one (else `PublicKey`); the
/// signature file must be well formed, made by that key, of the pre-hashed
/// algorithm, and hold both over the manifest and over its trusted comment
/// (else `Signature`). The trusted comment is not examined otherwise.
std::expected<void, UpdateError> verify_manifest_signature(std::string_view public_key, std::string_view manifest,
                                                           std::string_view signature);

}  // namespace pavek
