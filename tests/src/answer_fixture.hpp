#pragma once

// Responses and options for the tests of the answer renderers.

#include <optional>
#include <string>

#include "assist/render/query_text.hpp"
#include "protocol/response.hpp"

namespace tessarin::testing_support {

/// The options of the default view: no `--show`, not quiet.
inline assist::RenderOptions default_view(std::string query = "") {
    assist::RenderOptions o;
    o.query = std::move(query);
    using protocol::ShowPart;
    o.sections = {ShowPart::result, ShowPart::tex, ShowPart::status, ShowPart::notes, ShowPart::steps};
    o.errors = true;
    o.status_if_unsolved = true;
    return o;
}

/// A response of `status` with `result`, that cost `credits`.
inline protocol::QueryResponse response_of(protocol::Status status, std::optional<protocol::Rendered> result,
                                           double credits = 0) {
    protocol::QueryResponse r;
    r.status = status;
    r.result = std::move(result);
    r.usage.credits = credits;
    return r;
}

}  // namespace tessarin::testing_support
