/*
 * Turns the JSON text of a manifest into a checked Manifest and compares it with the running
 * version. The RecordTable specialisations tell the codec which JSON member fills which field, and
 * SemVerText converts the version strings on the way. parse_manifest runs that reading and then
 * adds the one check that spans two fields, so available_update can rely on min_supported not
 * exceeding version.
 */
#include "pavek/manifest.hpp"

#include <tuple>

#include "protocol/codec.hpp"

namespace pavek {

/// A semantic version written as a JSON string.
struct SemVerText {
    static constexpr std::string_view expecting = "a semantic version";
    // Both entry points end here. A failed string read passes its error on unchanged; a string
    // that is no version becomes a JSON data error, so callers meet a single error type.
    static tessarin::protocol::JsonResult<SemVer> checked(tessarin::protocol::JsonResult<std::string> text) {
        if (!text) return std::unexpected(std::move(text.error()));
        auto version = SemVer::parse(*text);
        if (!version) return std::unexpected(tessarin::protocol::JsonError::data(std::move(version.error())));
        return std::move(*version);
    }
    // Reads directly from the JSON text, whereas from_value takes a value that was already parsed;
    // the version check is the same for both.
    static tessarin::protocol::JsonResult<SemVer> from_text(tessarin::protocol::JsonReader& r) {
        return checked(tessarin::protocol::codec::Codec<std::string>::from_text(r));
    }
    static tessarin::protocol::JsonResult<SemVer> from_value(tessarin::protocol::JsonValue&& v) {
        return checked(tessarin::protocol::codec::Codec<std::string>::from_value(std::move(v)));
    }
};

}  // namespace pavek

namespace tessarin::protocol::codec {

template <>
struct RecordTable<pavek::Target> {
    static constexpr std::string_view name = "Target";
    static constexpr auto fields() {
        using T = pavek::Target;
        // The strings are the JSON member names. The url and sha256 are taken as plain text, with
        // no check of their form here.
        return std::tuple{field("url", &T::url), field("sha256", &T::sha256), field("size", &T::size)};
    }
};

template <>
struct RecordTable<pavek::Manifest> {
    static constexpr std::string_view name = "Manifest";
    static constexpr auto fields() {
        using M = pavek::Manifest;
        // Only commit and notes_url are marked optional. The two versions go through SemVerText,
        // while released_at stays plain text.
        return std::tuple{
            field<pavek::SemVerText>("version", &M::version),
            field("released_at", &M::released_at),
            field("commit", &M::commit, optional),
            field<pavek::SemVerText>("min_supported", &M::min_supported),
            field("notes_url", &M::notes_url, optional),
            field("targets", &M::targets),
        };
    }
};

}  // namespace tessarin::protocol::codec

namespace pavek {

std::expected<std::reference_wrapper<const Target>, UpdateError> Manifest::target(std::string_view triple) const {
    // The map's default ordering compares std::string keys only, so the view is copied into a
    // string for the lookup.
    const auto found = targets.find(std::string(triple));
    if (found == targets.end()) return std::unexpected(UpdateError{UpdateError::NoTarget{std::string(triple)}});
    // The reference points into this manifest's own map, so it is valid only while the manifest
    // lives and keeps that entry.
    return std::cref(found->second);
}

std::expected<Manifest, UpdateError> parse_manifest(std::string_view bytes) {
    auto manifest = tessarin::protocol::codec::read_from_text<Manifest>(bytes);
    if (!manifest) return std::unexpected(UpdateError{UpdateError::Manifest{manifest.error().to_string()}});
    // Equal versions pass: with version 1.4.0, a min_supported of 1.4.0 is accepted and 1.5.0 is
    // refused.
    if (manifest->min_supported > manifest->version)
        return std::unexpected(
            UpdateError{UpdateError::Manifest{"min_supported " + manifest->min_supported.to_string() +
                                              " is above the version " + manifest->version.to_string()}});
    return std::move(*manifest);
}

std::optional<AvailableUpdate> available_update(const UpdaterConfig& config, const Manifest& manifest) {
    // An equal or older release is no update, so a manifest that falls behind the running version
    // never offers a downgrade.
    if (manifest.version <= config.current_version) return std::nullopt;
    // Running 1.2.0 with min_supported 1.3.0 makes the update required; with min_supported 1.2.0
    // it is merely available.
    return AvailableUpdate{config.current_version, manifest.version, manifest.notes_url,
                           manifest.min_supported > config.current_version};
}

}  // namespace pavek
