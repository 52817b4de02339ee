/*
 * Drives a real event source through a pipe and compares what it returns as text. Tests write
 * bytes to one end of the pipe, the source reads the other, and a manual clock shared by the
 * source and the fake waiter stands in for real time. Timeouts can thus be checked to the exact
 * millisecond without sleeping. Only one source can exist at a time, so each test must be rid of
 * its own before the next begins.
 */
#include "term/event_source.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <unistd.h>

#include "tests/support/needs.hpp"
#include "tests/term/pty.hpp"

namespace tessarin::term {
namespace {

using namespace std::chrono_literals;

/// Looks at the descriptors without waiting; when nothing is ready, the
/// manual clock moves on by the whole timeout, as if poll had slept it.
class FakeWaiter final : public Waiter {
public:
    explicit FakeWaiter(platform::ManualClock& clock) : clock_(clock) {}
    int wait(std::span<pollfd> fds, std::chrono::milliseconds timeout) override {
        const int r = ::poll(fds.data(), fds.size(), 0);
        // Only an empty poll costs time. Ready input leaves the clock alone, which is how a test
        // can tell that an event came without waiting.
        if (r == 0) {
            clock_.advance(timeout);
            waited += timeout;
        }
        ++calls;
        return r;
    }
    std::chrono::milliseconds waited{0};
    int calls = 0;

private:
    platform::ManualClock& clock_;
};

class EventSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::pipe(fds_), 0);
        // Without a pseudo-terminal the pipe also serves as the size descriptor. It has no window
        // size, so only the resize test depends on the real one.
        auto created = EventSource::create({.input_fd = fds_[0],
                                            .size_fd = pty_.ok() ? pty_.follower : fds_[0],
                                            .clock = &clock_,
                                            .waiter = &waiter_});
        ASSERT_TRUE(created) << created.error().message();
        source_ = std::move(*created);
    }
    void TearDown() override {
        // A second source is refused while this one lives, so it has to go before the next test's
        // SetUp.
        source_.reset();
        if (fds_[1] >= 0) ::close(fds_[1]);
    }

    void send(std::string_view bytes) {
        ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    /// The next event as text, "none" or "error: …".
    std::string next(std::chrono::milliseconds timeout = 100ms) {
        // The outer result tells failure from success; the inner optional is empty when the
        // timeout passed without an event.
        const auto event = source_->next(timeout);
        if (!event) return "error: " + event.error().message();
        return *event ? describe(**event) : "none";
    }

    platform::ManualClock clock_;
    FakeWaiter waiter_{clock_};
    testing::Pty pty_;
    int fds_[2] = {-1, -1};
    std::unique_ptr<EventSource> source_;
};

TEST_F(EventSourceTest, WaitEndsAtItsTimeoutWhenNothingComes) {
    const auto start = clock_.now();
    EXPECT_EQ(next(100ms), "none");
    EXPECT_EQ(clock_.now() - start, 100ms);
    EXPECT_EQ(waiter_.waited, 100ms);
    EXPECT_EQ(next(0ms), "none");
    EXPECT_EQ(waiter_.waited, 100ms);
}

TEST_F(EventSourceTest, EventsThatAreThereComeWithoutWaiting) {
    send("\x1b[1;5Aq");
    EXPECT_EQ(next(), "Ctrl+Up");
    EXPECT_EQ(next(), "'q'");
    EXPECT_EQ(waiter_.waited, 0ms);
}

TEST_F(EventSourceTest, LoneEscIsEscAfterItsShortWaitWithinTheTimeout) {
    send("\x1b");
    const auto start = clock_.now();
    EXPECT_EQ(next(100ms), "Esc");
    EXPECT_EQ(clock_.now() - start, InputDecoder::escape_wait);
    // A timeout shorter than the ESC wait is kept; the ESC is decided later.
    send("\x1b");
    EXPECT_EQ(next(10ms), "none");
    EXPECT_EQ(next(100ms), "Esc");
}

// The unfinished sequence must be given up by the end of the wait. If it were kept, the x sent
// later would complete it as a final byte and be swallowed.
TEST_F(EventSourceTest, PartialSequenceNeverHoldsTheWaitPastItsTimeout) {
    send("\x1b[1;");
    const auto start = clock_.now();
    EXPECT_EQ(next(100ms), "none");
    EXPECT_EQ(clock_.now() - start, 100ms);
    send("x");
    EXPECT_EQ(next(), "'x'");
}

TEST_F(EventSourceTest, LargeInputIsReadInPiecesAndLosesNothing) {
    const std::string many(100000, 'a');
    std::size_t sent = 0, got = 0;
    while (got < many.size()) {
        // Writing and reading take turns on one thread because a pipe holds a limited amount:
        // writing it all first could block with nobody reading. At 4096 bytes a turn, 100000 bytes
        // take 25 turns.
        if (sent < many.size()) {
            const ssize_t n = ::write(fds_[1], many.data() + sent, std::min<std::size_t>(many.size() - sent, 4096));
            ASSERT_GT(n, 0);
            sent += static_cast<std::size_t>(n);
        }
        while (true) {
            const std::string event = next(0ms);
            if (event == "none") break;
            ASSERT_EQ(event, "'a'");
            ++got;
        }
    }
    EXPECT_EQ(got, many.size());
}

// The size is looked up when the event is read, not when the signal arrives, so the earlier 120x40
// is not reported.
TEST_F(EventSourceTest, ResizeReportsTheNewSize) {
    TESSARIN_NEEDS(pty_.ok(), "no pseudo-terminal available");
    pty_.resize(120, 40);
    ASSERT_EQ(::raise(SIGWINCH), 0);
    pty_.resize(90, 20);
    ASSERT_EQ(::raise(SIGWINCH), 0);
    EXPECT_EQ(next(), "Resize 90x20");  // two signals before a read are one resize
    EXPECT_EQ(next(0ms), "none");
}

// Closing the write end ends the input. The held ESC is still delivered as a key before the error,
// which takes the form of an input/output error.
TEST_F(EventSourceTest, EndedInputIsAnErrorAfterWhatCameBefore) {
    send("z\x1b");
    ::close(fds_[1]);
    fds_[1] = -1;
    EXPECT_EQ(next(), "'z'");
    EXPECT_EQ(next(), "Esc");
    EXPECT_EQ(next(), "error: read: Input/output error");
}

TEST_F(EventSourceTest, OneSourceAtATime) {
    int other[2];
    ASSERT_EQ(::pipe(other), 0);
    const auto second = EventSource::create({.input_fd = other[0], .size_fd = other[0]});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().code, std::errc::device_or_resource_busy);
    ::close(other[1]);
}

// Uses no fixture, since the fixture's source would make this create fail. A pipe has no window
// size, so the lookup after the signal fails; the next call finds nothing, which shows that the
// failed resize is not reported twice.
TEST(EventSourceWithoutTerminal, ResizeWithoutASizeIsAnError) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    auto source = EventSource::create({.input_fd = fds[0], .size_fd = fds[0]});
    ASSERT_TRUE(source);
    ASSERT_EQ(::raise(SIGWINCH), 0);
    const auto event = (*source)->next(0ms);
    ASSERT_FALSE(event);
    EXPECT_EQ(event.error().operation, "window size");
    // The real poll with a zero timeout: nothing there, none at once.
    const auto idle = (*source)->next(0ms);
    ASSERT_TRUE(idle);
    EXPECT_FALSE(*idle);
    ::close(fds[1]);
}

}  // namespace
}  // namespace tessarin::term
