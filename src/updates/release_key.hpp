#pragma once

#include <string_view>

namespace tessarin::updates {

/// The minisign public key whose secret half signs the releases this build
/// trusts; empty when it trusts none. A build setting only: whoever may change
/// it chooses which releases are installed.
std::string_view release_public_key();

}  // namespace tessarin::updates
