#pragma once
// The process group of a child started in a group of its own (`new_group`),
// ended on every way out of the run that started it.

#include <sys/types.h>

#include "platform/process.hpp"
#include "platform/signal_cleanup.hpp"

namespace tessarin::platform {

/// While it lives, a signal that ends this process ends the group first
/// (`CleanupOnSignal`); dropping it ends whatever is left of the group, so
/// that nothing the child started outlives the run that started it.
class ProcessGroupEnd {
public:
    explicit ProcessGroupEnd(pid_t group) : group_(group), on_signal_(CleanupOnSignal::process_group(group)) {}
    ~ProcessGroupEnd() { end_process_group(group_); }
    ProcessGroupEnd(const ProcessGroupEnd&) = delete;
    ProcessGroupEnd& operator=(const ProcessGroupEnd&) = delete;

private:
    pid_t group_;
    CleanupOnSignal on_signal_;
};

}  // namespace tessarin::platform
