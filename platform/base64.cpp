#include "platform/base64.hpp"

#include <sodium.h>

namespace tessarin::platform {

std::string base64_encode(std::string_view bytes) {
    constexpr int variant = sodium_base64_VARIANT_ORIGINAL;
    // The encoded length counts the terminating zero that libsodium writes.
    std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      variant);
    out.pop_back();
    return out;
}

}  // namespace tessarin::platform
