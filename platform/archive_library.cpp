#include "platform/archive_library.hpp"

namespace tessarin::platform {

const Libarchive& libarchive() {
    return functions_once<Libarchive>(
        "libarchive.so.13", [](Libarchive& table, auto& bind) { TESSARIN_ARCHIVE_FUNCTIONS(TESSARIN_LIBRARY_BIND) });
}

std::string archive_failure(const Libarchive& lib, archive* archive) {
    const char* text = lib.archive_error_string(archive);
    return text != nullptr && *text != '\0' ? text : "unknown archive failure";
}

namespace {

locale_t utf8_names() {
    // Never freed: every reader of the process shares it.
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

// Without the locale (newlocale failed) uselocale(0) only reports the current one.
ArchiveNames::ArchiveNames() : previous_(::uselocale(utf8_names())) {}

ArchiveNames::~ArchiveNames() { ::uselocale(previous_); }

}  // namespace tessarin::platform
