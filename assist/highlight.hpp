#pragma once

#include <cstdint>

namespace tessarin::assist {

/// The highlighting class of a token (stable numbers: stored in boxes).
enum class TokenClass : std::uint8_t {
    Number = 0,
    String = 1,
    Function = 2,
    Call = 3,
    Name = 4,
    Constant = 5,
    Keyword = 6,
    Operator = 7,
    Punctuation = 8,
    Parameter = 9,
    Error = 10,
};

}  // namespace tessarin::assist
