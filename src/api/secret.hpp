#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <string.h>

namespace tessarin::api {

/// Overwrites the bytes of a text that held a credential (a write the
/// compiler keeps) and empties it.
inline void wipe_text(std::string& text) noexcept {
    if (!text.empty()) explicit_bzero(text.data(), text.size());
    text.clear();
}

/// A credential held in memory: its bytes are overwritten with zeros when it
/// is dropped or replaced. Moved, never copied.
class Secret {
public:
    Secret() = default;
    explicit Secret(std::string text) : text_(std::move(text)) {}
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    Secret(Secret&& other) noexcept : text_(std::move(other.text_)) { other.text_.clear(); }
    Secret& operator=(Secret&& other) noexcept {
        if (this != &other) {
            wipe();
            text_ = std::move(other.text_);
            other.text_.clear();
        }
        return *this;
    }
    ~Secret() { wipe(); }

    std::string_view view() const noexcept { return text_; }
    std::size_t size() const noexcept { return text_.size(); }
    bool empty() const noexcept { return text_.empty(); }

private:
    void wipe() noexcept {
        if (!text_.empty()) explicit_bzero(text_.data(), text_.size());
        text_.clear();
    }
    std::string text_;
};

}  // namespace tessarin::api
