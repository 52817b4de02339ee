#pragma once

// What the process settles before it does anything else.

namespace tessarin::platform {

/// To be called first in `main`, before anything opens a file. A standard
/// descriptor (0, 1 or 2) that the caller left closed is taken by /dev/null,
/// opened the other way round (stdin for writing, stdout and stderr for
/// reading): a file opened later can then never become one of the standard
/// streams, and reading or writing that stream still fails as on a closed
/// descriptor. SIGPIPE and SIGXFSZ are ignored, so that a reader that went
/// away or a file-size limit is the failure of the write (EPIPE, EFBIG) and
/// not the silent end of the process.
void settle_process_start() noexcept;

}  // namespace tessarin::platform
