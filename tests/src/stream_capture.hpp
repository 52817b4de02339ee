#pragma once
// Sends a standard stream's descriptor into a temporary file while it lives.

#include <cstdio>
#include <string>

#include <unistd.h>

namespace tessarin::testing_support {

class StreamCapture {
public:
    explicit StreamCapture(int fd) : fd_(fd), file_(std::tmpfile()) {
        std::fflush(nullptr);
        saved_ = ::dup(fd);
        ::dup2(::fileno(file_), fd);
    }
    ~StreamCapture() {
        restore();
        std::fclose(file_);
    }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    /// Everything written so far; the stream goes back to where it was.
    std::string take() {
        restore();
        std::string out;
        std::rewind(file_);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) out.append(buffer, n);
        return out;
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(nullptr);
        ::dup2(saved_, fd_);
        ::close(saved_);
        saved_ = -1;
    }
    int fd_;
    std::FILE* file_;
    int saved_ = -1;
};

}  // namespace tessarin::testing_support
