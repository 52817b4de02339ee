#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessarin::platform {

/// Why a text is not an absolute URL.
enum class UrlError : std::uint8_t {
    empty_host,
    invalid_idna,
    invalid_port,
    invalid_ipv4,
    invalid_ipv6,
    invalid_domain_character,
    relative_without_base,
    overflow,
};

/// The parser's own words for an error ("empty host", "invalid port number", ...).
std::string_view url_error_message(UrlError error) noexcept;

/// A parsed host in one of the Standard's forms.
struct Host {
    enum class Kind : std::uint8_t { domain, ipv4, ipv6, opaque, empty };

    Kind kind = Kind::empty;
    std::string name{};                   ///< domain (ASCII) or opaque host
    std::uint32_t ipv4 = 0;               ///< the address as one number
    std::array<std::uint16_t, 8> ipv6{};  ///< the eight pieces

    /// The host as a URL writes it: IPv6 in brackets, IPv4 dotted decimal.
    std::string serialize() const;
};

/// An absolute URL parsed by the rules of the WHATWG URL Standard (no base URL,
/// UTF-8 throughout). Domain names go through IDNA to ASCII.
struct Url {
    std::string scheme{};
    std::string username{};
    std::string password{};
    std::optional<Host> host{};
    std::optional<std::uint16_t> port{};  ///< none when absent or the scheme's default
    bool opaque_path = false;             ///< true: `path` holds one opaque text
    std::vector<std::string> path{};
    std::optional<std::string> query{};
    std::optional<std::string> fragment{};

    /// Parses `input` as an absolute URL.
    static std::expected<Url, UrlError> parse(std::string_view input);

    /// The URL's serialisation (its href).
    std::string serialize() const;

    /// The path part of the serialisation ("/a/b", or the opaque path).
    std::string path_text() const;

    /// The host as serialised, or the empty text without a host.
    std::string host_text() const;
};

}  // namespace tessarin::platform
