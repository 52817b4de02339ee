#pragma once

#include <cstdint>

namespace tessarin::protocol {

/// A part of an answer that `--show` prints, in the order of its words.
enum class ShowPart : std::uint8_t { all, result, tex, cost, status, methods, check, notes, steps };

}  // namespace tessarin::protocol
