#pragma once
// The field tables of the ask's body, beside the codec rather than the
// request so that the request's many includers need no codec.

#include <string_view>
#include <tuple>

#include "protocol/codec.hpp"
#include "protocol/query_codec.hpp"
#include "src/api/request.hpp"

namespace tessarin::protocol::codec {

template <>
struct RecordTable<api::AskImage> {
    static constexpr std::string_view name = "AskImage";
    static constexpr auto fields() {
        return std::tuple{
            field("media_type", &api::AskImage::media_type),
            field("data", &api::AskImage::data),
        };
    }
};

/// Written with the generic record writer: absent members left out.
template <>
struct RecordTable<api::AskRequest> {
    static constexpr std::string_view name = "AskRequest";
    static constexpr auto fields() {
        return std::tuple{
            field("text", &api::AskRequest::text),
            field("image", &api::AskRequest::image, optional),
            field("effort", &api::AskRequest::effort, optional),
            field("improve", &api::AskRequest::improve, optional),
        };
    }
};

}  // namespace tessarin::protocol::codec
