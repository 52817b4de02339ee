#pragma once

#include <nlohmann/json.hpp>

namespace tessarin::protocol {

/// Any JSON value, kept unparsed by the model; objects keep their members in
/// document order.
using AnyValue = nlohmann::ordered_json;

}  // namespace tessarin::protocol
