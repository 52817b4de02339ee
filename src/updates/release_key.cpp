// Its own library, so that a test build can link another definition in its place.
#include "src/updates/release_key.hpp"

#ifndef TESSARIN_UPDATE_PUBLIC_KEY
#define TESSARIN_UPDATE_PUBLIC_KEY ""
#endif

namespace tessarin::updates {

std::string_view release_public_key() { return TESSARIN_UPDATE_PUBLIC_KEY; }

}  // namespace tessarin::updates
