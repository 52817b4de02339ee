/*
 * Forwards a method catalogue entry to the codec's JSON writers, fixing the indent of the pretty
 * form at two spaces.
 */
#include "protocol/documents.hpp"

namespace tessarin::protocol {

void MethodInfo::write_to_text(std::string& out, const MethodInfo& info) {
    codec::JsonWrite<MethodInfo>::to_text(out, info);
}

void MethodInfo::write_to_pretty_text(std::string& out, const MethodInfo& info, std::size_t level) {
    codec::JsonWrite<MethodInfo>::to_pretty_text(out, info, level, "  ");
}

}  // namespace tessarin::protocol
