#pragma once

#include <thread>

namespace tessarin::api {

/// Loads libcurl and runs its global set-up on a thread of its own, so that
/// the loading (some thirty libraries to map and relocate) overlaps the work
/// a query does before its first request. The transport waits for it when it
/// gets there first; the destructor waits for it too, so the process never
/// exits while the loader is still at work. Failures are kept for the
/// transport to report, as if it had loaded the library itself.
class CurlPreload {
public:
    CurlPreload();
    ~CurlPreload();
    CurlPreload(const CurlPreload&) = delete;
    CurlPreload& operator=(const CurlPreload&) = delete;

private:
    std::thread thread_;
};

}  // namespace tessarin::api
