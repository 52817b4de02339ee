#pragma once

// A bump allocator that owns the nodes of a parsed query: objects are placed
// in large blocks and never destroyed one by one; the blocks go all at once
// with the arena. Only texts too long to be held in place own heap memory;
// the arena takes them over when a node enters it (`adopt`) and frees them
// with the blocks.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "syntax/compact_text.hpp"

namespace tessarin::syntax {

class Arena {
public:
    Arena() = default;
    /// An arena whose first block, `first_block` bytes long, is made at once
    /// (`block` tells where).
    explicit Arena(std::size_t first_block) { grow(first_block); }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena();

    /// `bytes` of fresh storage aligned to `align` (at most alignof(max_align_t)).
    void* allocate(std::size_t bytes, std::size_t align) {
        // Storage given back is used first: its pages are touched already.
        if (spare_next_ != nullptr) {
            const auto at = (reinterpret_cast<std::uintptr_t>(spare_next_) + align - 1) & ~(align - 1);
            if (at + bytes <= reinterpret_cast<std::uintptr_t>(spare_end_)) {
                spare_next_ = reinterpret_cast<std::byte*>(at + bytes);
                return reinterpret_cast<std::byte*>(at);
            }
        }
        std::size_t at = (used_ + align - 1) & ~(align - 1);
        if (at + bytes > capacity_) {
            grow(bytes + align);
            at = (used_ + align - 1) & ~(align - 1);
        }
        placed_ += at + bytes - used_;
        used_ = at + bytes;
        return block_ + at;
    }

    /// Grows the storage at `p`, `bytes` long, to `grown` bytes where it is,
    /// when it was the last placed (in its block, or in the room given back)
    /// and there is room after it; false otherwise.
    bool extend(const void* p, std::size_t bytes, std::size_t grown) {
        const std::byte* end = static_cast<const std::byte*>(p) + bytes;
        if (spare_next_ != nullptr && end == spare_next_ &&
            grown - bytes <= static_cast<std::size_t>(spare_end_ - spare_next_)) {
            spare_next_ += grown - bytes;
            return true;
        }
        if (end != block_ + used_ || used_ - bytes + grown > capacity_) return false;
        placed_ += grown - bytes;
        used_ = used_ - bytes + grown;
        return true;
    }

    /// Gives back the `bytes` at `p`, placed here and no longer used (a list
    /// that moved when it grew): later storage is placed there while it lasts.
    /// Only the largest such room is kept.
    void recycle(void* p, std::size_t bytes) {
        if (bytes <= static_cast<std::size_t>(spare_end_ - spare_next_)) return;
        spare_next_ = static_cast<std::byte*>(p);
        spare_end_ = spare_next_ + bytes;
    }

    /// Room for `n` objects of type T, not constructed.
    template <class T>
    T* allocate_array(std::size_t n) {
        static_assert(alignof(T) <= alignof(std::max_align_t));
        return static_cast<T*>(allocate(sizeof(T) * n, alignof(T)));
    }

    /// Takes over the heap block of `s`, if it has one: it is freed with the
    /// arena, so `s` (and whatever it is moved into) must never be destroyed.
    void adopt(const CompactText& s) {
        if (s.on_heap()) spilled_.push_back(s.heap_block());
    }

    /// The block being filled.
    std::span<std::byte> block() const { return {block_, capacity_}; }

    /// Bytes handed out from the blocks so far; room given back and used
    /// again does not count twice.
    std::size_t bytes_placed() const { return placed_; }

private:
    static constexpr std::size_t kFirstBlock = std::size_t{16} << 10;

    void grow(std::size_t at_least);

    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::vector<std::pair<char*, std::size_t>> spilled_;
    std::byte* block_ = nullptr;
    std::size_t used_ = 0;
    std::size_t capacity_ = 0;
    std::size_t placed_ = 0;
    std::byte* spare_next_ = nullptr;  // the room given back, while some is left
    std::byte* spare_end_ = nullptr;
};

}  // namespace tessarin::syntax
