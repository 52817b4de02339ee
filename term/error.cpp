/*
 * Reads errno when called, so call it directly after the failure.
 */
#include "term/error.hpp"

#include <cerrno>

namespace tessarin::term {

Error last_error(std::string_view operation) { return {operation, std::error_code(errno, std::system_category())}; }

}  // namespace tessarin::term
