#pragma once

#include <cstdint>

namespace tessarin::protocol {

/// How much of a derivation is shown (`--detail`).
enum class Detail : std::uint8_t { brief, standard, full };

}  // namespace tessarin::protocol
