#pragma once
// One row of GET /v1/usage for the usage tests.

#include <cstdint>
#include <string>

#include "src/api/endpoints.hpp"

namespace tessarin::testing_support {

inline api::UsageTotal usage_row(std::string date, double credits, protocol::Channel channel = protocol::Channel::api,
                                 protocol::UsageKind kind = protocol::UsageKind::query, std::uint32_t count = 1) {
    api::UsageTotal row;
    row.date = std::move(date);
    row.channel = channel;
    row.kind = kind;
    row.count = count;
    row.credits = credits;
    return row;
}

}  // namespace tessarin::testing_support
