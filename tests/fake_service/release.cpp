/*
 * Builds the files of a signed release in memory and answers a request path with the matching one.
 * A path picks a version; from it come a small shell script packed as tar and gzip, a JSON
 * manifest with that archive's hash and size, or a detached signature over either. Nothing is
 * stored between requests: an archive is built once to be described in the manifest and again to
 * be served, so building must give the same bytes for the same arguments. The hashing, encoding
 * and packing helpers feed these builders.
 */
#include "tests/fake_service/release.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

namespace tessarin::fake {

namespace {

// The test key's Ed25519 seed: it signs nothing but the test service's releases.
constexpr std::array<unsigned char, 32> kTestSeed = {
    0xe9, 0x27, 0xe4, 0x8b, 0xfa, 0xc4, 0x24, 0xa1, 0x9f, 0xa8, 0xf1, 0x59, 0xc0, 0x67, 0x2a, 0x74,
    0x5e, 0x0d, 0x47, 0x87, 0x27, 0x0f, 0x73, 0x56, 0x26, 0xd4, 0xef, 0xec, 0x4c, 0x3d, 0x35, 0x2a,
};
// Eight bytes, placed between the two-byte "ED" tag and the 64-byte signature, so the encoded
// block holds 2 + 8 + 64 = 74 bytes.
constexpr std::string_view kTestKeyId = "TESTREL1";

std::string ed25519_sign(std::string_view message) {
    EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, kTestSeed.data(), kTestSeed.size());
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    // The && chain stops at the first failure, so a null key or context never reaches the signing
    // calls. Ed25519 hashes internally, which is why no digest is named and the message goes
    // through in one call.
    const bool ok = key != nullptr && context != nullptr &&
                    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key) == 1 &&
                    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                                   reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    // Both frees accept null and run before the throw, so a failed signing leaks nothing.
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    if (!ok) throw std::runtime_error("test release signing failed");
    return signature;
}

std::string blake2b512(std::string_view message) {
    std::string digest(64, '\0');
    unsigned int length = 0;
    if (EVP_Digest(message.data(), message.size(), reinterpret_cast<unsigned char*>(digest.data()), &length,
                   EVP_blake2b512(), nullptr) != 1)
        throw std::runtime_error("test release hashing failed");
    return digest;
}

std::string base64(std::string_view bytes) {
    // Four characters per started group of three bytes, plus one for the NUL that EVP_EncodeBlock
    // appends. For 74 bytes that is 4 * 25 + 1 = 101; the call returns 100 and the resize drops
    // the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string sha256_hex(std::string_view bytes) {
    std::array<unsigned char, 32> digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    std::string out;
    char pair[3];
    for (unsigned char byte : digest) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        out += pair;
    }
    return out;
}

std::uint32_t crc32(std::string_view bytes) {
    // The table is built on the first call and reused; an entry is the CRC remainder of one byte
    // value, low bit first.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) crc = table[(crc ^ byte) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

void put_le(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

/// gzip of `data` in stored (uncompressed) deflate blocks.
std::string gzip_stored(std::string_view data) {
    // The length is passed explicitly because the header contains zero bytes. Its timestamp field
    // is zero, which keeps the output repeatable.
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    std::size_t at = 0;
    // The body runs at least once, so empty data still yields the final block that deflate
    // requires.
    do {
        // A stored block has a 16-bit length, hence the 65535 limit: 70000 bytes become blocks of
        // 65535 and 4465, with only the second marked last.
        const std::size_t piece = std::min<std::size_t>(65535, data.size() - at);
        const bool last = at + piece == data.size();
        out += static_cast<char>(last ? 1 : 0);
        put_le(out, static_cast<std::uint32_t>(piece), 2);
        put_le(out, static_cast<std::uint32_t>(~piece & 0xffff), 2);
        out.append(data.substr(at, piece));
        at += piece;
    } while (at < data.size());
    put_le(out, crc32(data), 4);
    put_le(out, static_cast<std::uint32_t>(data.size()), 4);
    return out;
}

// Appends one header block and the data. The name must fit in the first 100 bytes, or the mode
// field written next overwrites its tail.
void tar_entry(std::string& out, std::string_view name, std::string_view data) {
    std::string header(512, '\0');
    header.replace(0, name.size(), name);
    header.replace(100, 7, "0000755");
    header.replace(108, 7, "0000000");
    header.replace(116, 7, "0000000");
    char size[13];
    std::snprintf(size, sizeof size, "%011zo", data.size());
    header.replace(124, 11, size);
    header.replace(136, 11, "00000000000");
    // The checksum is summed with its own field filled with spaces, so this must come before the
    // loop, and the real value is written only afterwards.
    header.replace(148, 8, "        ");
    header[156] = '0';
    header.replace(257, 6, std::string("ustar\0", 6));
    header.replace(263, 2, "00");
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    char checksum[8];
    std::snprintf(checksum, sizeof checksum, "%06o", sum);
    header.replace(148, 7, std::string(checksum, 6) + '\0');
    out += header;
    out.append(data);
    // Fills up to the next 512-byte boundary: 513 bytes get 511 zeros, and the outer modulo makes
    // an exact multiple get none.
    out.append((512 - data.size() % 512) % 512, '\0');
}

/// Whether release `a` comes before `b`, by their three numbers.
bool version_below(std::string_view a, std::string_view b) {
    const auto numbers = [](std::string_view text) {
        std::array<unsigned long, 3> parts{};
        std::sscanf(std::string(text).c_str(), "%lu.%lu.%lu", &parts[0], &parts[1], &parts[2]);
        return parts;
    };
    // Arrays compare element by element as numbers, so 1.9.0 comes before 1.10.0. Parts that fail
    // to parse stay zero.
    return numbers(a) < numbers(b);
}

}  // namespace

std::string sign_release(std::string_view text) {
    const std::string trusted = "timestamp:1765000000\tfile:manifest.json\thashed";
    const std::string signature = ed25519_sign(blake2b512(text));
    // The second signature covers the raw first signature followed by the trusted comment, so
    // neither can be changed alone. The "trusted comment: " label is not part of the signed bytes.
    const std::string global = ed25519_sign(signature + trusted);
    return "untrusted comment: signature from the test key\n" + base64("ED" + std::string(kTestKeyId) + signature) +
           "\ntrusted comment: " + trusted + "\n" + base64(global) + "\n";
}

std::string release_archive(std::string_view version, std::size_t padding, std::string_view first) {
    std::string script = "#!/bin/sh\n";
    if (!first.empty()) script += std::string(first) + "\n";
    script += "echo \"tessarin " + std::string(version) + "\"\n";
    std::string tar;
    tar_entry(tar, "tessarin", script);
    if (padding > 0) tar_entry(tar, "padding", std::string(padding, 'p'));
    // Two zero blocks mark the end of a tar archive.
    tar.append(1024, '\0');
    return gzip_stored(tar);
}

std::string release_archive_name() { return "tessarin-" + std::string(kReleaseTarget) + ".tar.gz"; }

std::string release_manifest(std::string_view version, std::string_view min_supported, std::string_view url,
                             std::string_view archive) {
    // The ordered type keeps keys in insertion order.
    nlohmann::ordered_json doc;
    doc["version"] = version;
    doc["released_at"] = "2026-12-01T10:00:00Z";
    doc["min_supported"] = min_supported;
    doc["notes_url"] = "https://tessarin.example/notes/" + std::string(version);
    doc["targets"][std::string(kReleaseTarget)] = {
        {"url", url},
        {"sha256", sha256_hex(archive)},
        {"size", archive.size()},
    };
    return doc.dump(2) + "\n";
}

std::optional<std::string> release_file(const ReleaseFolder& folder, std::string_view path) {
    const auto signature = [](std::optional<std::string> text) -> std::optional<std::string> {
        return text ? std::optional(sign_release(*text)) : std::nullopt;
    };
    // Strips the eight characters of ".minisig", builds the file that remains and signs it; an
    // unknown path stays nullopt.
    if (path.ends_with(".minisig")) return signature(release_file(folder, path.substr(0, path.size() - 8)));
    const auto manifest_of = [&](std::string_view version) {
        // A minimum above an older release would make its manifest unreadable.
        const std::string_view min = version_below(version, folder.min_supported) ? version : folder.min_supported;
        return release_manifest(version, min, "v" + std::string(version) + "/" + release_archive_name(),
                                release_archive(version, folder.padding));
    };
    if (path == "/latest.json") return manifest_of(folder.latest);
    if (!path.starts_with("/v")) return std::nullopt;
    const std::size_t slash = path.find('/', 1);
    if (slash == std::string_view::npos) return std::nullopt;
    // For "/v1.2.3/manifest.json" the slash is at 7, so five characters from index 2 give "1.2.3".
    // The version is not checked against a list.
    const std::string_view version = path.substr(2, slash - 2);
    const std::string_view file = path.substr(slash + 1);
    if (file == "manifest.json") return manifest_of(version);
    // Uses the same arguments as the manifest's archive, so the served bytes match the published
    // hash and size.
    if (file == release_archive_name()) return release_archive(version, folder.padding);
    return std::nullopt;
}

}  // namespace tessarin::fake
