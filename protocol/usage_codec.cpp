/*
 * Reads a notice from a parsed value, from text or from buffered content by running the codec's
 * tagged reader for that form over the variant and wrapping the outcome.
 */
#include "protocol/usage_codec.hpp"

namespace tessarin::protocol {

namespace {

using Variant = UsageNotice::Variant;

JsonResult<UsageNotice> wrap(JsonResult<Variant> v) {
    // The tagged reader's error is passed on unchanged.
    if (!v) return std::unexpected(std::move(v.error()));
    return UsageNotice{std::move(*v)};
}

}  // namespace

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
