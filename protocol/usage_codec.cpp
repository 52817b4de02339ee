#include "protocol/usage_codec.hpp"

namespace tessarin::protocol {

namespace {

using Variant = UsageNotice::Variant;
constexpr std::string_view tag_expecting = "variant identifier";

JsonResult<UsageNotice> wrap(JsonResult<Variant> v) {
    if (!v) return std::unexpected(std::move(v.error()));
    return UsageNotice{std::move(*v)};
}

}  // namespace

JsonResult<std::size_t> UsageNotice::match_tag_name_from_value(JsonValue tag) {
    if (!tag.is_string()) return std::unexpected(codec::invalid_type(describe_value(tag), tag_expecting));
    return match_tag_name(tag.get_ref<const std::string&>());
}

JsonResult<std::size_t> UsageNotice::match_tag_name_from_text(JsonReader& r) {
    const int c = r.peek_ws();
    if (c < 0) return std::unexpected(r.peek_error("EOF while parsing a value"));
    if (c != '"') return std::unexpected(r.invalid_type(tag_expecting));
    std::string scratch;
    auto name = r.read_string(scratch);
    if (!name) return std::unexpected(std::move(name.error()));
    return match_tag_name(*name);
}

JsonResult<std::size_t> UsageNotice::match_tag_name_from_content(Content tag) {
    if (tag.is_text() || tag.is_bytes()) return match_tag_name(tag.as_text());
    if (tag.is_unsigned()) {
        return static_cast<std::size_t>(std::min<std::uint64_t>(tag.as_unsigned(), kind_names.size() - 1));
    }
    return std::unexpected(codec::invalid_type(codec::describe_content(tag), tag_expecting));
}

JsonResult<UsageNotice> UsageNotice::read_from_value(JsonValue v) {
    return wrap(codec::read_tagged_from_value<Variant>(std::move(v)));
}

JsonResult<UsageNotice> UsageNotice::read_from_text(JsonReader& r) {
    return wrap(codec::read_tagged_from_text<Variant>(r));
}

JsonResult<UsageNotice> UsageNotice::read_from_content(Content c) {
    return wrap(codec::read_tagged_from_content<Variant>(std::move(c)));
}

}  // namespace tessarin::protocol
