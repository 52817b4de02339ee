// The release manifest's reading as the updater does it, on arbitrary bytes:
// a signature file, a NUL, then the manifest (no NUL: all of it the manifest,
// with no signature). The check against the tests' public key either holds or
// fails as a signature failure with words; the manifest reads, with its
// oldest supported version not above its version and each target found by
// its triple, or fails as a manifest failure with words. The same manifest
// signed here, with a key made from a fixed seed, verifies, and no longer
// does once a byte is added.
#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "pavek/manifest.hpp"
#include "pavek/signature.hpp"
#include "tests/fuzz/fuzz_checks.hpp"

using fuzz::require;

namespace {

// tests/pavek/fixtures/test.pub, whose manifest.json.minisig is among the seeds.
constexpr std::string_view kTestKey = "RWQ1hPF32mlOqkvWw/PEz8PRlaWktM3wqpe28kPAw/HqVNDmJiIy5fzB";

std::string base64(const unsigned char* bytes, std::size_t size) {
    std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();  // the terminating NUL
    return out;
}

/// A key pair made once from a fixed seed, and its public key as a key file's line.
struct OwnKey {
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
    std::array<unsigned char, 8> id{1, 2, 3, 4, 5, 6, 7, 8};
    std::string line;

    OwnKey() {
        require(sodium_init() >= 0);
        std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
        seed.fill(7);
        crypto_sign_seed_keypair(public_key.data(), secret_key.data(), seed.data());
        std::string bytes = "Ed";
        bytes.append(reinterpret_cast<const char*>(id.data()), id.size());
        bytes.append(reinterpret_cast<const char*>(public_key.data()), public_key.size());
        line = base64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }

    /// A pre-hashed minisign signature file of `manifest`.
    std::string sign(std::string_view manifest) const {
        std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
        crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(manifest.data()),
                           manifest.size(), nullptr, 0);
        std::string signature = "ED";
        signature.append(reinterpret_cast<const char*>(id.data()), id.size());
        std::array<unsigned char, crypto_sign_BYTES> sig{};
        crypto_sign_detached(sig.data(), nullptr, digest.data(), digest.size(), secret_key.data());
        signature.append(reinterpret_cast<const char*>(sig.data()), sig.size());
        const std::string comment = "timestamp:0\tfile:latest.json";
        std::string covered(reinterpret_cast<const char*>(sig.data()), sig.size());
        covered += comment;
        std::array<unsigned char, crypto_sign_BYTES> global{};
        crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(covered.data()),
                             covered.size(), secret_key.data());
        return "untrusted comment: signed by the fuzzer\n" +
               base64(reinterpret_cast<const unsigned char*>(signature.data()), signature.size()) +
               "\ntrusted comment: " + comment + "\n" + base64(global.data(), global.size()) + "\n";
    }
};

const OwnKey& own_key() {
    static const OwnKey key;
    return key;
}

bool signature_failure(const std::expected<void, pavek::UpdateError>& verified) {
    const auto* failure = std::get_if<pavek::UpdateError::Signature>(&verified.error().value);
    return failure != nullptr && !failure->detail.empty();
}

void check_manifest(std::string_view bytes) {
    const auto manifest = pavek::parse_manifest(bytes);
    if (!manifest) {
        const auto* failure = std::get_if<pavek::UpdateError::Manifest>(&manifest.error().value);
        require(failure != nullptr && !failure->detail.empty());
        return;
    }
    require(!(manifest->min_supported > manifest->version));
    for (const auto& [triple, target] : manifest->targets) {
        const auto found = manifest->target(triple);
        require(found.has_value() && &found->get() == &target);
    }
    const std::string missing = manifest->targets.empty() ? "" : manifest->targets.begin()->first + "-";
    if (!manifest->targets.contains(missing)) {
        const auto none = manifest->target(missing);
        require(!none && std::holds_alternative<pavek::UpdateError::NoTarget>(none.error().value));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view signature = nul == std::string_view::npos ? std::string_view{} : input.substr(0, nul);
    const std::string_view manifest = nul == std::string_view::npos ? input : input.substr(nul + 1);

    const auto verified = pavek::verify_manifest_signature(kTestKey, manifest, signature);
    require(verified.has_value() || signature_failure(verified));
    check_manifest(manifest);

    const OwnKey& key = own_key();
    const std::string own = key.sign(manifest);
    require(pavek::verify_manifest_signature(key.line, manifest, own).has_value());
    const auto changed = pavek::verify_manifest_signature(key.line, std::string(manifest) + " ", own);
    require(!changed && signature_failure(changed));
    return 0;
}
