#pragma once

// For targets whose code must run on the parser's large stack: libFuzzer's
// whole loop runs on one thread with that stack, instead of a thread made for
// every input, which would cost more than most inputs take to check.

#include <cstddef>
#include <cstdint>

#include "syntax/big_stack.hpp"

extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv,
                                   int (*callback)(const std::uint8_t* data, std::size_t size));

namespace fuzz {

inline int run_on_big_stack(int argc, char** argv, int (*callback)(const std::uint8_t* data, std::size_t size)) {
    int status = 1;
    auto ran = tessarin::syntax::run_with_stack(tessarin::syntax::kParserStackBytes,
                                                [&] { status = LLVMFuzzerRunDriver(&argc, &argv, callback); });
    return ran ? status : 1;
}

}  // namespace fuzz
