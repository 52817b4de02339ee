#pragma once
// Libraries that only a few commands need (the keychain's, the HTTP client's)
// are opened when first used rather than at start-up, where loading and
// relocating them would cost every run, `--version` included.

#include <expected>
#include <string>

namespace tessarin::platform {

/// A shared library opened for the rest of the process; it is never closed,
/// since pointers into it may outlive any owner.
class SharedLibrary {
public:
    /// Opens `soname`, kept out of the global scope, with its functions bound
    /// when first called: most of the thousands that a library and its
    /// dependencies import are never called by a run. The loader's words when
    /// it cannot.
    static std::expected<SharedLibrary, std::string> open(const char* soname);

    /// The address of `name` in the library or its dependencies, or null.
    void* symbol(const char* name) const noexcept;

    /// `symbol` as the function type `F`.
    template <class F>
    F function(const char* name) const noexcept {
        return reinterpret_cast<F>(symbol(name));
    }

private:
    explicit SharedLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

}  // namespace tessarin::platform
