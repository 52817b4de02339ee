/*
 * Wraps the dynamic loader: a failed open gives its message, a failed lookup only null.
 */
#include "platform/shared_library.hpp"

#include <dlfcn.h>

namespace tessarin::platform {

std::expected<SharedLibrary, std::string> SharedLibrary::open(const char* soname) {
    void* handle = ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) {
        // Kept in a variable because dlerror clears its message: a second call would return null.
        const char* why = ::dlerror();
        return std::unexpected(std::string(why != nullptr ? why : soname));
    }
    return SharedLibrary(handle);
}

void* SharedLibrary::symbol(const char* name) const noexcept { return ::dlsym(handle_, name); }

}  // namespace tessarin::platform
