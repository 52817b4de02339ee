#pragma once

#include <string>
#include <string_view>

namespace tessarin::platform {

/// `bytes` in Base64: the standard alphabet, padded with "=" to a multiple of
/// four characters, without line breaks.
std::string base64_encode(std::string_view bytes);

}  // namespace tessarin::platform
