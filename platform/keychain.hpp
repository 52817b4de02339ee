#pragma once
// The system's credential store: one secret per (service, account) pair. On
// Linux it is the Secret Service over the session bus; tests put a fake in
// its place.

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tessarin::platform {

/// Why the store could not answer.
struct KeychainError {
    enum class Kind {
        Unavailable,  ///< no session bus, no secret service on it, or no answer in time
        Failed,       ///< the store answered with an error
    };
    Kind kind = Kind::Failed;
    /// The store library's own words.
    std::string text;
};

/// A secret read from the store; its bytes are wiped when it is dropped.
class KeychainSecret {
public:
    explicit KeychainSecret(std::string text) : text_(std::move(text)) {}
    KeychainSecret(KeychainSecret&& other) noexcept : text_(std::move(other.text_)) { other.text_.clear(); }
    KeychainSecret& operator=(KeychainSecret&& other) noexcept;
    KeychainSecret(const KeychainSecret&) = delete;
    KeychainSecret& operator=(const KeychainSecret&) = delete;
    ~KeychainSecret();

    std::string_view view() const noexcept { return text_; }
    /// Hands the text over; the holder is left empty.
    std::string release() noexcept;

private:
    std::string text_;
};

/// The credential store. Every call either answers or fails within the
/// store's bounded wait: it never prompts and never hangs.
class Keychain {
public:
    virtual ~Keychain() = default;

    /// Whether the store can be used at all.
    virtual std::expected<void, KeychainError> check_available() = 0;
    /// The secret, or none when there is no such entry.
    virtual std::expected<std::optional<KeychainSecret>, KeychainError> read(std::string_view service,
                                                                             std::string_view account) = 0;
    /// Creates or replaces the entry.
    virtual std::expected<void, KeychainError> write(std::string_view service, std::string_view account,
                                                     std::string_view secret) = 0;
    /// Whether an entry was there to delete.
    virtual std::expected<bool, KeychainError> remove(std::string_view service, std::string_view account) = 0;
};

/// The Secret Service through libsecret. With no session bus address (and no
/// bus socket in XDG_RUNTIME_DIR) it is unavailable at once; otherwise each
/// call is cancelled after `wait`, and a locked collection is never unlocked
/// (that would show a prompt): its entries count as unavailable.
std::unique_ptr<Keychain> make_secret_service_keychain(
    std::chrono::milliseconds wait = std::chrono::milliseconds(3000));

}  // namespace tessarin::platform
