/*
 * Prints the schema of one chosen target, or of all listed targets in one JSON object: the command
 * line's target is mapped to the protocol's root, which selects the document to build.
 */
#include "src/commands/schema.hpp"

#include <string>

#include "protocol/json_value.hpp"
#include "protocol/schema.hpp"
#include "src/base/error_output.hpp"

namespace tessarin::commands::schema {

namespace {

protocol::SchemaRoot root_of(cli::SchemaTarget target) {
    switch (target) {
        case cli::SchemaTarget::request:
            return protocol::SchemaRoot::request;
        case cli::SchemaTarget::response:
            return protocol::SchemaRoot::response;
        case cli::SchemaTarget::error:
            return protocol::SchemaRoot::error;
        case cli::SchemaTarget::me:
            return protocol::SchemaRoot::me;
    }
    // Reached only by a value that no case names; without it such a value would run off the end of
    // the function.
    return protocol::SchemaRoot::request;
}

}  // namespace

protocol::AnyValue schema_document(std::optional<cli::SchemaTarget> target) {
    if (target) return protocol::schema_document(root_of(*target));
    // Keyed by the names in the value list, so a target added there appears here by itself, but
    // without its own case in `root_of` it would carry the request schema.
    auto all = protocol::JsonValue::object();
    for (const auto each : cli::ValueList<cli::SchemaTarget>::all()) {
        all[std::string(cli::ValueList<cli::SchemaTarget>::name(each))] = protocol::schema_document(root_of(each));
    }
    return all;
}

std::expected<void, CliError> run(const Settings& settings, const cli::SchemaArgs& args) {
    // The only error returned is the printer's, since building the document reports none.
    return print_json(settings.style.stdout_terminal, schema_document(args.target));
}

}  // namespace tessarin::commands::schema
