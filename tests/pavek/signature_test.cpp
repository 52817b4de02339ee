/*
 * Checks verify_manifest_signature against key, manifest and signature fixtures read from the
 * source tree. One table holds an accepted baseline and variants that change one input, made by
 * cutting a line, swapping it, or decoding it, editing the bytes and encoding them again. A loop
 * passes each row to the verifier and compares the outcome with the row's exact error text, so the
 * table also pins which check reports a given defect. The helpers assume well-formed fixtures with
 * line feeds at the line ends.
 */
#include "pavek/signature.hpp"

#include <gtest/gtest.h>

#include <sodium.h>

#include "platform/read_file.hpp"

namespace pavek {
namespace {

std::string signature_fixture(std::string_view name) {
    auto text =
        tessarin::platform::read_file(std::string(TESSARIN_SOURCE_DIR) + "/tests/pavek/fixtures/" + std::string(name));
    EXPECT_TRUE(text) << name;
    // A file that cannot be read is reported above, and the test goes on with an empty text.
    // key_of copes with that: find gives npos, npos + 1 wraps to 0, and substr yields an empty
    // key.
    return text.value_or("");
}

/// The key line of a public key file.
std::string key_of(std::string_view file) {
    const std::string text = signature_fixture(file);
    // Skips the first line of the file, which is the comment line of the minisign format.
    const std::size_t start = text.find('\n') + 1;
    return text.substr(start, text.find('\n', start) - start);
}

// Lines count from 0: in a signature file 0 is the untrusted comment, 1 the signature, 2 the
// trusted comment and 3 the global signature. The text needs at least `index` line feeds, since a
// failed find would wrap `start` back to 0.
std::string line_of(const std::string& text, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
}

// Swaps one line and keeps its line feed, because the tail is taken from that line feed onwards.
// The replaced line must end in one: substr throws when find gives npos.
std::string with_line(const std::string& text, std::size_t index, const std::string& line) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    return text.substr(0, start) + line + text.substr(text.find('\n', start));
}

std::string base64(const std::string& bytes) {
    // The length libsodium reports includes room for a terminating NUL, which is dropped again
    // below.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();  // the terminating NUL
    return out;
}

std::string unbase64(const std::string& text) {
    // Decoded bytes are fewer than the base64 characters (four give at most three), so the text's
    // own size is room enough; `length` then trims the rest.
    std::string out(text.size(), '\0');
    std::size_t length = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                      &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
    out.resize(length);
    return out;
}

/// The base64 line `text` with its first two bytes (the algorithm) replaced.
std::string retagged(const std::string& line, std::string_view tag) {
    std::string bytes = unbase64(line);
    // Both tags used here are two bytes long, so the decoded length stays right and the algorithm
    // is the one thing wrong.
    bytes.replace(0, 2, tag);
    return base64(bytes);
}

TEST(ManifestSignature, EachCaseWithItsDetail) {
    const std::string key = key_of("test.pub");
    const std::string manifest = signature_fixture("manifest.json");
    const std::string good = signature_fixture("manifest.json.minisig");
    const std::string sig_line = line_of(good, 1);
    struct Case {
        std::string_view name;
        std::string key;
        std::string manifest;
        std::string signature;
        std::string error;  // empty: verified
    };
    const std::string bad_encoding = "invalid public key in this build: Invalid encoding in minisign data";
    const std::string sig_encoding = "manifest signature verification failed: Invalid encoding in minisign data";
    const std::string failed = "manifest signature verification failed: The signature verification failed";
    // Sizes matter in these rows. A key is 42 bytes, 2 + 8 + 32, hence 56 characters without
    // padding: the row of 56 stars has the right length and fails on its alphabet. A signature
    // line is 74 bytes, 2 + 8 + 64, so cutting it to 73 leaves it one short. For three lines,
    // rfind starts before the final line feed and finds the one that ends the third line.
    const Case cases[] = {
        {"good, a trusted comment naming another file", key, manifest, good, ""},
        {"key with white space around", " \t" + key + "\n", manifest, good, ""},
        {"carriage returns", key, manifest, signature_fixture("manifest.json.crlf.minisig"), ""},
        {"no final line feed", key, manifest, good.substr(0, good.size() - 1), ""},
        {"another key", key_of("other.pub"), manifest, good,
         "manifest signature verification failed: The signature was created with a different key than the one "
         "provided"},
        {"legacy", key, manifest, signature_fixture("manifest.json.legacy.minisig"),
         "manifest signature verification failed: Unexpected signature algorithm"},
        {"changed manifest", key, manifest + " ", good, failed},
        {"changed trusted comment", key, manifest, with_line(good, 2, "trusted comment: file:latest.json"), failed},
        {"key cut short", key.substr(0, 40), manifest, good, bad_encoding},
        {"key with more after it", key + "AAAA", manifest, good, bad_encoding},
        {"key not base64", std::string(56, '*'), manifest, good, bad_encoding},
        {"key of another algorithm", retagged(key, "Xd"), manifest, good,
         "invalid public key in this build: This signature algorithm is not supported by this implementation"},
        {"three lines", key, manifest, good.substr(0, good.rfind('\n', good.size() - 2) + 1), sig_encoding},
        {"signature not base64", key, manifest, with_line(good, 1, "!" + sig_line.substr(1)), sig_encoding},
        {"signature too short", key, manifest, with_line(good, 1, base64(unbase64(sig_line).substr(0, 73))),
         sig_encoding},
        {"no trusted comment prefix", key, manifest, with_line(good, 2, "comment: x"), sig_encoding},
        {"signature of another algorithm", key, manifest, with_line(good, 1, retagged(sig_line, "Xy")),
         "manifest signature verification failed: This signature algorithm is not supported by this implementation"},
    };
    for (const auto& c : cases) {
        const auto verified = verify_manifest_signature(c.key, c.manifest, c.signature);
        if (c.error.empty()) {
            EXPECT_TRUE(verified) << c.name << ": " << update_error_text(verified.error());
        } else {
            // Must be an ASSERT, as error() below may not be read from a result that holds a
            // value; a failure here ends the loop.
            ASSERT_FALSE(verified) << c.name;
            EXPECT_EQ(update_error_text(verified.error()), c.error) << c.name;
        }
    }
}

}  // namespace
}  // namespace pavek
