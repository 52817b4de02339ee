// The picture codecs stay out of the process until a picture asks for them.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "platform/image_libraries.hpp"

namespace tessarin::platform {
namespace {

bool codec_loaded(const char* soname) {
    void* handle = ::dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr) ::dlclose(handle);
    return handle != nullptr;
}

// Nothing else in this executable asks for a codec, so they are absent until this test does.
TEST(ImageLibraries, AreOpenedWhenFirstAskedFor) {
    const struct {
        const char* soname;
        const std::string& (*open)();
    } codecs[] = {
        {"libjpeg.so.62", jpeg_library_error},
        {"libpng16.so.16", png_library_error},
        {"libwebp.so.7", webp_library_error},
    };
    for (const auto& c : codecs) {
        EXPECT_FALSE(codec_loaded(c.soname)) << c.soname;
        EXPECT_EQ(c.open(), "") << c.soname;
        EXPECT_TRUE(codec_loaded(c.soname)) << c.soname;
    }
}

}  // namespace
}  // namespace tessarin::platform
