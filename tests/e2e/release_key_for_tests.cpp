// The test build's release key: the test service's, linked in place of the
// program's own, so that this executable installs the test releases.
#include "src/updates/release_key.hpp"
#include "tests/fake_service/release.hpp"

namespace tessarin::updates {

std::string_view release_public_key() { return fake::kReleasePublicKey; }

}  // namespace tessarin::updates
