// The ask's picture road on one file, for timing beside other tools: read,
// kind test, preparation, Base64; the JPEG is written to OUT.
// Usage: prepare_picture IN OUT
#include <cstdio>
#include <fstream>
#include <variant>

#include "platform/base64.hpp"
#include "platform/read_file.hpp"
#include "src/ask/image.hpp"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    auto bytes = tessarin::platform::read_file(argv[1], tessarin::ask::MAX_PICTURE_BYTES + 1);
    if (!bytes || bytes->size() > tessarin::ask::MAX_PICTURE_BYTES || !tessarin::ask::picture_kind(*bytes)) return 1;
    const auto prepared = tessarin::ask::prepare_image(*bytes);
    const auto* jpeg = std::get_if<tessarin::ask::PreparedJpeg>(&prepared);
    if (jpeg == nullptr) return 1;
    const std::string base64 = tessarin::platform::base64_encode(jpeg->bytes);
    std::ofstream(argv[2], std::ios::binary)
        .write(jpeg->bytes.data(), static_cast<std::streamsize>(jpeg->bytes.size()));
    return base64.empty() ? 1 : 0;
}
