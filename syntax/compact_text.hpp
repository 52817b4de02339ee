#pragma once

// An owned text in 16 bytes, for the many short texts of tokens and syntax
// trees (names, digits): up to 15 bytes are held in place, a longer text on
// the heap. A `std::string` takes twice the room, which a long query's tokens
// and nodes pay for in pages touched.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace tessarin::syntax {

class CompactText {
public:
    /// The longest text held in place.
    static constexpr std::size_t kInlineBytes = 15;

    CompactText() noexcept { set_inline_size(0); }
    CompactText(std::string_view s) { init(s); }
    CompactText(const char* s) : CompactText(std::string_view(s)) {}
    CompactText(const std::string& s) : CompactText(std::string_view(s)) {}
    CompactText(const CompactText& other) {
        if (other.on_heap()) {
            init(other.view());
        } else {
            std::memcpy(bytes_, other.bytes_, sizeof bytes_);  // a fixed size: no call
        }
    }
    CompactText(CompactText&& other) noexcept {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        other.set_inline_size(0);
    }
    CompactText& operator=(const CompactText& other) {
        if (this != &other) *this = CompactText(other);
        return *this;
    }
    CompactText& operator=(CompactText&& other) noexcept {
        if (this != &other) {
            release();
            std::memcpy(bytes_, other.bytes_, sizeof bytes_);
            other.set_inline_size(0);
        }
        return *this;
    }
    CompactText& operator=(std::string_view s) {
        CompactText fresh(s);  // `s` may lie inside this text
        return *this = std::move(fresh);
    }
    CompactText& operator=(const char* s) { return *this = std::string_view(s); }
    CompactText& operator=(const std::string& s) { return *this = std::string_view(s); }
    ~CompactText() { release(); }

    const char* data() const { return on_heap() ? heap_data() : reinterpret_cast<const char*>(bytes_); }
    std::size_t size() const { return on_heap() ? heap_size() : bytes_[kInlineBytes]; }
    bool empty() const { return size() == 0; }
    std::string_view view() const { return {data(), size()}; }
    operator std::string_view() const { return view(); }
    operator std::string() const { return std::string(view()); }

    const char* begin() const { return data(); }
    const char* end() const { return data() + size(); }
    char operator[](std::size_t k) const { return data()[k]; }
    bool starts_with(std::string_view s) const { return view().starts_with(s); }
    bool starts_with(char c) const { return view().starts_with(c); }
    std::string_view substr(std::size_t at, std::size_t n = std::string_view::npos) const {
        return view().substr(at, n);
    }

    /// True when the characters are on the heap.
    bool on_heap() const { return bytes_[kInlineBytes] == kOnHeap; }

    /// The heap block of a text `on_heap` and its length in bytes, for an
    /// owner that frees it itself (`free_heap_block`); the text must then
    /// never be destroyed or assigned to.
    std::pair<char*, std::size_t> heap_block() const { return {block(), sizeof(std::size_t) + heap_size()}; }
    static void free_heap_block(char* block, std::size_t bytes) { std::allocator<char>().deallocate(block, bytes); }

    friend bool operator==(const CompactText& a, const CompactText& b) { return a.view() == b.view(); }
    friend bool operator==(const CompactText& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const CompactText& a, const char* b) { return a.view() == std::string_view(b); }
    friend auto operator<=>(const CompactText& a, const CompactText& b) { return a.view() <=> b.view(); }
    friend auto operator<=>(const CompactText& a, std::string_view b) { return a.view() <=> b; }

    friend std::string operator+(std::string_view a, const CompactText& b) { return std::string(a).append(b.view()); }
    friend std::string operator+(const CompactText& a, std::string_view b) { return std::string(a.view()).append(b); }

private:
    static constexpr std::uint8_t kOnHeap = 0xFF;

    void set_inline_size(std::size_t n) { bytes_[kInlineBytes] = static_cast<std::uint8_t>(n); }
    // A longer text lives in a heap block that begins with its length.
    char* block() const {
        char* p;
        std::memcpy(&p, bytes_, sizeof p);
        return p;
    }
    const char* heap_data() const { return block() + sizeof(std::size_t); }
    std::size_t heap_size() const {
        std::size_t n;
        std::memcpy(&n, block(), sizeof n);
        return n;
    }
    void init(std::string_view s) {
        if (s.size() <= kInlineBytes) {
            if (!s.empty()) std::memcpy(bytes_, s.data(), s.size());
            set_inline_size(s.size());
            return;
        }
        const std::size_t n = s.size();
        char* p = std::allocator<char>().allocate(sizeof n + n);
        std::memcpy(p, &n, sizeof n);
        std::memcpy(p + sizeof n, s.data(), n);
        std::memcpy(bytes_, &p, sizeof p);
        bytes_[kInlineBytes] = kOnHeap;
    }
    void release() {
        if (on_heap()) {
            const auto [p, bytes] = heap_block();
            free_heap_block(p, bytes);
        }
    }

    alignas(8) std::uint8_t bytes_[kInlineBytes + 1];
};

static_assert(sizeof(CompactText) == 16);

}  // namespace tessarin::syntax
