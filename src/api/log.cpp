/*
 * Holds one process-wide debug sink behind a shared mutex: setting it takes the lock exclusively,
 * while writers share it and call the sink under it, so a sink must not replace itself.
 */
#include "src/api/log.hpp"

#include <mutex>
#include <shared_mutex>

namespace tessarin::api {

namespace {

std::shared_mutex g_mutex;
DebugSink g_sink;

}  // namespace

void set_debug_sink(DebugSink sink) {
    std::unique_lock lock(g_mutex);
    g_sink = std::move(sink);
}

void log_debug(std::string_view line) {
    std::shared_lock lock(g_mutex);
    if (g_sink) g_sink(log_target, line);
}

void log_debug(std::string_view target, std::string_view line) {
    std::shared_lock lock(g_mutex);
    if (g_sink) g_sink(target, line);
}

}  // namespace tessarin::api
