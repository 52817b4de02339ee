#include "platform/cpu_features.hpp"

namespace tessarin::platform {

bool has_wide_vectors() noexcept {
#if defined(__x86_64__)
    // Asked before the constructors that read the processor's features may have run.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("pclmul") != 0;
    }();
    return has;
#else
    return false;
#endif
}

}  // namespace tessarin::platform
