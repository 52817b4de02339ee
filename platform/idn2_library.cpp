// The libidn2 functions that URL parsing calls, defined here and passed on to
// libidn2, which is opened by the first of them: only a domain name outside
// ASCII needs it, and linking it (with libunistring beneath) would bind some
// five hundred symbols at every start. Without libidn2 on the system every
// name outside ASCII fails to convert.

#include <idn2.h>

#include "platform/shared_library.hpp"

namespace {

struct Idn2 {
    decltype(&::idn2_lookup_u8) lookup_u8 = nullptr;
    decltype(&::idn2_free) free = nullptr;

    static Idn2 load() {
        auto library = tessarin::platform::SharedLibrary::open("libidn2.so.0");
        if (!library) return {};
        Idn2 out{library->function<decltype(&::idn2_lookup_u8)>("idn2_lookup_u8"),
                 library->function<decltype(&::idn2_free)>("idn2_free")};
        if (out.lookup_u8 == nullptr || out.free == nullptr) return {};
        return out;
    }
};

// Never destroyed: a URL may still be parsed on another thread at exit.
const Idn2& idn2() {
    static const Idn2& library = *new Idn2(Idn2::load());
    return library;
}

}  // namespace

extern "C" {

int idn2_lookup_u8(const uint8_t* src, uint8_t** lookupname, int flags) {
    const Idn2& library = idn2();
    if (library.lookup_u8 == nullptr) {
        if (lookupname != nullptr) *lookupname = nullptr;
        return IDN2_ICONV_FAIL;
    }
    return library.lookup_u8(src, lookupname, flags);
}

void idn2_free(void* ptr) {
    const Idn2& library = idn2();
    if (library.free != nullptr) library.free(ptr);
}

}  // extern "C"
