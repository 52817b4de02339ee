#pragma once
// The picture codecs (libjpeg, libpng, libwebp) are opened by the first picture
// a run prepares, so that a run without one loads none of them. Their functions
// are defined in platform and passed on to the opened library; each may be
// called only once the library's `*_library_error` has come back empty.

#include <string>

namespace tessarin::platform {

/// Opens libjpeg when first asked; the loader's words when it cannot, else empty.
const std::string& jpeg_library_error();
/// Opens libpng when first asked; the loader's words when it cannot, else empty.
const std::string& png_library_error();
/// Opens libwebp when first asked; the loader's words when it cannot, else empty.
const std::string& webp_library_error();

}  // namespace tessarin::platform
