#pragma once
// Libraries that only a few commands need (the keychain's, the HTTP client's,
// the picture codecs) are opened when first used rather than at start-up, where
// loading and relocating them would cost every run, `--version` included.

#include <cstdlib>
#include <expected>
#include <string>
#include <type_traits>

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

/// A table of function pointers filled from `soname`: `bind_all(table, bind)`
/// calls `bind(table.member, "name")` for each member. All or nothing: when the
/// library or one function is missing, every pointer stays null and
/// `table.missing` tells why.
template <class Table, class BindAll>
Table open_functions(const char* soname, BindAll bind_all) {
    Table out;
    auto library = SharedLibrary::open(soname);
    if (!library) {
        out.missing = std::move(library.error());
        return out;
    }
    std::string missing;
    auto bind = [&](auto& slot, const char* name) {
        if (!missing.empty()) return;
        slot = library->template function<std::remove_reference_t<decltype(slot)>>(name);
        if (slot == nullptr) missing = std::string(soname) + ": no " + name;
    };
    bind_all(out, bind);
    if (!missing.empty()) {
        Table none;
        none.missing = std::move(missing);
        return none;
    }
    return out;
}

/// `open_functions` once for each table type, kept for the rest of the process:
/// never destroyed, as a call may still be under way on another thread at exit.
template <class Table, class BindAll>
const Table& functions_once(const char* soname, BindAll bind_all) {
    static const Table& table = *new Table(open_functions<Table>(soname, bind_all));
    return table;
}

/// `table`, which its caller has found open: a call into a library that is not
/// there is a broken invariant.
template <class Table>
const Table& opened(const Table& table) {
    if (!table.missing.empty()) std::abort();
    return table;
}

}  // namespace tessarin::platform

// For a table listed by an X-macro of function names: a member of each name with
// the type its library's header declares, and the binding of each in `bind_all`.
#define TESSARIN_LIBRARY_MEMBER(name) decltype(&::name) name = nullptr;
#define TESSARIN_LIBRARY_BIND(name) bind(table.name, #name);
