#pragma once

#include <expected>
#include <optional>

#include "protocol/error_fwd.hpp"
#include "src/cli/args.hpp"
#include "src/base/error.hpp"
#include "src/session/settings.hpp"

namespace tessarin::commands::schema {

/// The JSON Schema document of one target; without a target, one object
/// holding the four documents under their target words, in the targets' order.
protocol::AnyValue schema_document(std::optional<cli::SchemaTarget> target);

/// Prints the document as JSON in every output mode, indented only at a
/// terminal. Reads no file and no other setting, and sends nothing.
std::expected<void, CliError> run(const Settings& settings, const cli::SchemaArgs& args);

}  // namespace tessarin::commands::schema
