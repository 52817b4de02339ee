#pragma once

// The option sets the answer fuzz targets render under: every section, and
// each variant a different mix of colour, limits, detail and steps.

#include "assist/render/query_text.hpp"

namespace fuzz {

inline tessarin::assist::RenderOptions render_options(int variant) {
    tessarin::assist::RenderOptions options;
    options.query = "integrate(x*exp(x), x)";
    options.sections = {tessarin::protocol::ShowPart::all};
    options.errors = true;
    options.color = variant == 1;
    options.has_ceiling = variant != 0;
    options.ceiling = variant == 2 ? 0 : 100;
    options.status_if_unsolved = variant == 2;
    options.steps_requested = variant != 0;
    options.alternatives_requested = variant == 1;
    options.verbose = variant == 2;
    options.why = variant != 1;
    options.detail = static_cast<tessarin::assist::Detail>(variant);
    return options;
}

}  // namespace fuzz
