#include "platform/env.hpp"
#include "tests/support/needs.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using tessarin::platform::RealEnvironment;

/// Puts the slave side of a new pseudo-terminal of the given size on a
/// standard descriptor for its lifetime.
class PtyOn {
public:
    PtyOn(int fd, unsigned short columns) : fd_(fd) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        const int slave = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        if (slave < 0) return;
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        ::ioctl(slave, TIOCSWINSZ, &size);
        saved_ = ::dup(fd_);
        ::dup2(slave, fd_);
        ::close(slave);
    }
    ~PtyOn() {
        if (saved_ >= 0) {
            ::dup2(saved_, fd_);
            ::close(saved_);
        }
        if (master_ >= 0) ::close(master_);
    }
    bool ok() const { return saved_ >= 0; }

private:
    int fd_;
    int master_ = -1;
    int saved_ = -1;
};

/// A descriptor that is no terminal in place of a standard one.
class NullOn {
public:
    explicit NullOn(int fd) : fd_(fd), saved_(::dup(fd)) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, fd_);
        ::close(null);
    }
    ~NullOn() {
        ::dup2(saved_, fd_);
        ::close(saved_);
    }

private:
    int fd_;
    int saved_;
};

// The answers are taken while the descriptors are swapped and checked after,
// so that a failure's report reaches the real streams.
TEST(RealEnvironment, TerminalColumnsFromStderrThenStdout) {
    const RealEnvironment env;
    using Columns = std::optional<std::uint16_t>;
    Columns neither, err_only, both, out_only, unsized;
    bool ptys = true;
    {
        NullOn out(STDOUT_FILENO);
        NullOn err(STDERR_FILENO);
        neither = env.terminal_columns();
    }
    {
        NullOn out(STDOUT_FILENO);
        PtyOn err(STDERR_FILENO, 132);
        ptys = ptys && err.ok();
        err_only = env.terminal_columns();
        PtyOn out_pty(STDOUT_FILENO, 90);
        both = env.terminal_columns();
    }
    {
        NullOn err(STDERR_FILENO);
        PtyOn out(STDOUT_FILENO, 90);
        ptys = ptys && out.ok();
        out_only = env.terminal_columns();
    }
    {
        NullOn out(STDOUT_FILENO);
        PtyOn err(STDERR_FILENO, 0);  // a terminal that does not know its size
        unsized = env.terminal_columns();
    }
    EXPECT_EQ(neither, std::nullopt);
    TESSARIN_NEEDS(ptys, "no pseudo-terminals here");
    EXPECT_EQ(err_only, 132);
    EXPECT_EQ(both, 132);  // stderr is asked first
    EXPECT_EQ(out_only, 90);
    EXPECT_EQ(unsized, std::nullopt);
}

}  // namespace
