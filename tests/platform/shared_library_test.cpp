/*
 * Opens system libraries by file name through `SharedLibrary` and checks both outcomes of opening
 * and of looking up a symbol, with results held in an expected-like object whose error is text.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/shared_library.hpp"

namespace tessarin::platform {
namespace {

TEST(SharedLibrary, AMissingLibraryIsAnErrorThatNamesIt) {
    auto library = SharedLibrary::open("libtessarin-no-such-library.so.0");
    ASSERT_FALSE(library.has_value());
    EXPECT_NE(library.error().find("libtessarin-no-such-library.so.0"), std::string::npos) << library.error();
}

TEST(SharedLibrary, FunctionsAreFoundAndCalled) {
    auto library = SharedLibrary::open("libc.so.6");
    ASSERT_TRUE(library.has_value()) << library.error();
    // The template argument is the pointer type the symbol is cast to, so it must match strlen's
    // real signature.
    auto length = library->function<std::size_t (*)(const char*)>("strlen");
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("tessarin"), 8u);
}

TEST(SharedLibrary, AnUnknownSymbolIsNull) {
    auto library = SharedLibrary::open("libc.so.6");
    ASSERT_TRUE(library.has_value()) << library.error();
    EXPECT_EQ(library->symbol("tessarin_no_such_symbol"), nullptr);
}

}  // namespace
}  // namespace tessarin::platform
