// The libwebp functions that the picture code calls, defined here and passed on
// to libwebp, which is opened by webp_library_error (image_libraries.hpp). A
// function the picture code starts to use is added to the table below; the
// link fails until it is.

#include <webp/decode.h>

#include "platform/image_libraries.hpp"
#include "platform/shared_library.hpp"

namespace {

#define TESSARIN_WEBP_FUNCTIONS(X)   \
    X(WebPGetFeaturesInternal)       \
    X(WebPInitDecoderConfigInternal) \
    X(WebPDecode)                    \
    X(WebPFreeDecBuffer)

struct Webp {
    TESSARIN_WEBP_FUNCTIONS(TESSARIN_LIBRARY_MEMBER)
    std::string missing;
};

const Webp& library() {
    return tessarin::platform::functions_once<Webp>(
        "libwebp.so.7", [](Webp& table, auto& bind) { TESSARIN_WEBP_FUNCTIONS(TESSARIN_LIBRARY_BIND) });
}

#undef TESSARIN_WEBP_FUNCTIONS

// Callers asked webp_library_error first.
const Webp& webp() { return tessarin::platform::opened(library()); }

}  // namespace

namespace tessarin::platform {
const std::string& webp_library_error() { return library().missing; }
}  // namespace tessarin::platform

extern "C" {

VP8StatusCode WebPGetFeaturesInternal(const uint8_t* data, size_t size, WebPBitstreamFeatures* features, int version) {
    return webp().WebPGetFeaturesInternal(data, size, features, version);
}

int WebPInitDecoderConfigInternal(WebPDecoderConfig* config, int version) {
    return webp().WebPInitDecoderConfigInternal(config, version);
}

VP8StatusCode WebPDecode(const uint8_t* data, size_t size, WebPDecoderConfig* config) {
    return webp().WebPDecode(data, size, config);
}

void WebPFreeDecBuffer(WebPDecBuffer* buffer) { webp().WebPFreeDecBuffer(buffer); }

}  // extern "C"
