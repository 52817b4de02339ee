/*
 * Checks a minisign signature over a manifest with libsodium. decode_key and decode_signature
 * split the two texts into fixed-size parts and report problems as plain messages, which
 * verify_manifest_signature wraps in the matching error kind. It then compares key ids and the
 * algorithm before any cryptography, verifies the manifest's hash, and last verifies the global
 * signature that binds the trusted comment to the first one.
 */
#include "pavek/signature.hpp"

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include <sodium.h>

#include "platform/utf8_text.hpp"

namespace pavek {
namespace {

// The messages are literals with static lifetime, so the decoders can return views of them as
// errors.
constexpr std::string_view kInvalidEncoding = "Invalid encoding in minisign data";
constexpr std::string_view kUnsupported = "This signature algorithm is not supported by this implementation";
constexpr std::string_view kLegacy = "Unexpected signature algorithm";
constexpr std::string_view kOtherKey = "The signature was created with a different key than the one provided";
constexpr std::string_view kFailed = "The signature verification failed";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

using KeyId = std::array<unsigned char, 8>;

struct PublicKey {
    KeyId id;
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key;
};

struct SignatureFile {
    // True for the form that signs a hash of the manifest, false for the one that signs its raw
    // bytes.
    bool prehashed = false;
    KeyId id;
    std::array<unsigned char, crypto_sign_BYTES> signature;
    // A view into the text given to decode_signature, which must therefore outlive this struct.
    std::string_view trusted_comment;
    std::array<unsigned char, crypto_sign_BYTES> global_signature;
};

UpdateError signature_error(std::string_view detail) { return {UpdateError::Signature{std::string(detail)}}; }

/// Base64 (the original alphabet, with padding) of exactly `size` bytes;
/// nothing may follow.
std::optional<std::vector<unsigned char>> base64_of_size(std::string_view text, std::size_t size) {
    // The spare byte lets a text that is one byte too long decode and then fail the length
    // comparison; longer ones do not fit and fail in libsodium. With no characters to ignore and
    // no end pointer, a stray space or trailing character is an error too.
    std::vector<unsigned char> out(size + 1);
    std::size_t length = 0;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != size)
        return std::nullopt;
    out.resize(size);
    return out;
}

std::expected<PublicKey, std::string_view> decode_key(std::string_view text) {
    // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key, hence the offsets 2
    // and 10 below.
    const auto bytes = base64_of_size(tessarin::platform::trim_white_space(text), 42);
    if (!bytes) return std::unexpected(kInvalidEncoding);
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::unexpected(kUnsupported);
    PublicKey key;
    std::memcpy(key.id.data(), bytes->data() + 2, key.id.size());
    std::memcpy(key.key.data(), bytes->data() + 10, key.key.size());
    return key;
}

/// The four lines: an untrusted comment, the signature, the trusted comment
/// and the global signature; a carriage return before a line feed is dropped.
std::expected<SignatureFile, std::string_view> decode_signature(std::string_view text) {
    std::array<std::string_view, 4> lines;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // After a last line without a line feed, pos is one past the size, so a missing line is
        // caught here. For "a\nb" (size 3) pos goes 0, 2, 4, and the third line fails. Text after
        // the fourth line is not looked at.
        if (pos > text.size()) return std::unexpected(kInvalidEncoding);
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        std::string_view line = text.substr(pos, end - pos);
        // A carriage return at the very end of the text, with no line feed after it, stays and
        // makes the base64 of the fourth line fail.
        if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
        lines[i] = line;
        pos = end + 1;
    }
    // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature. The first line,
    // the untrusted comment, is never examined.
    const auto signature = base64_of_size(lines[1], 74);
    if (!signature || !lines[2].starts_with(kTrustedPrefix)) return std::unexpected(kInvalidEncoding);
    const auto global = base64_of_size(lines[3], crypto_sign_BYTES);
    if (!global) return std::unexpected(kInvalidEncoding);
    const unsigned char first = (*signature)[0], second = (*signature)[1];
    // Both forms are decoded here; the caller refuses the raw one, after it has compared the key
    // ids.
    if (first != 'E' || (second != 'd' && second != 'D')) return std::unexpected(kUnsupported);
    SignatureFile out;
    out.prehashed = second == 'D';
    std::memcpy(out.id.data(), signature->data() + 2, out.id.size());
    std::memcpy(out.signature.data(), signature->data() + 10, out.signature.size());
    out.trusted_comment = lines[2].substr(kTrustedPrefix.size());
    std::memcpy(out.global_signature.data(), global->data(), out.global_signature.size());
    return out;
}

}  // namespace

std::expected<void, UpdateError> verify_manifest_signature(std::string_view public_key, std::string_view manifest,
                                                           std::string_view signature) {
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure and repeated calls are fine.
    if (sodium_init() < 0) return std::unexpected(signature_error(kFailed));
    const auto key = decode_key(public_key);
    if (!key) return std::unexpected(UpdateError{UpdateError::PublicKey{std::string(key.error())}});
    const auto sig = decode_signature(signature);
    if (!sig) return std::unexpected(signature_error(sig.error()));
    // The id is just a label that gives a clearer message for a wrong key; the proof comes from
    // the verifications below.
    if (sig->id != key->id) return std::unexpected(signature_error(kOtherKey));
    // The legacy form signs the raw bytes; only the pre-hashed one is trusted.
    if (!sig->prehashed) return std::unexpected(signature_error(kLegacy));

    // The pre-hashed form signs the unkeyed 64-byte BLAKE2b digest, so the size must stay at the
    // maximum for signatures to match.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest;
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(manifest.data()),
                       manifest.size(), nullptr, 0);
    if (crypto_sign_verify_detached(sig->signature.data(), digest.data(), digest.size(), key->key.data()) != 0)
        return std::unexpected(signature_error(kFailed));

    // The global signature covers the 64 signature bytes followed by the comment without its
    // prefix: a 20-byte comment gives 84 bytes. Changing either part makes the check fail.
    std::vector<unsigned char> covered(sig->signature.begin(), sig->signature.end());
    covered.insert(covered.end(), sig->trusted_comment.begin(), sig->trusted_comment.end());
    if (crypto_sign_verify_detached(sig->global_signature.data(), covered.data(), covered.size(), key->key.data()) != 0)
        return std::unexpected(signature_error(kFailed));
    return {};
}

}  // namespace pavek
