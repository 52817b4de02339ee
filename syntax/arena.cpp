/*
 * Makes the arena's blocks, each at least twice the size of the last, and frees the adopted texts
 * with them.
 */
#include "syntax/arena.hpp"

#include <algorithm>

namespace tessarin::syntax {

Arena::~Arena() {
    for (auto [block, bytes] : spilled_) CompactText::free_heap_block(block, bytes);
}

void Arena::grow(std::size_t at_least) {
    // `at_least` wins when one request outgrows the doubling.
    const std::size_t size = std::max({kFirstBlock, capacity_ * 2, at_least});
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
    block_ = blocks_.back().get();
    used_ = 0;
    capacity_ = size;
}

}  // namespace tessarin::syntax
