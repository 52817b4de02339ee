#pragma once

#include <chrono>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <span>

#include <poll.h>

#include "platform/clock.hpp"
#include "term/error.hpp"
#include "term/event.hpp"
#include "term/input_decoder.hpp"

namespace tessarin::term {

/// The wait of an event source on its descriptors. The real one is poll(2);
/// tests put one in its place that looks without waiting and moves a manual
/// clock by the time it was given.
class Waiter {
public:
    virtual ~Waiter() = default;
    /// poll(2)'s contract: the number of ready descriptors, 0 after the
    /// timeout, -1 with errno.
    virtual int wait(std::span<pollfd> fds, std::chrono::milliseconds timeout) = 0;
};

/// poll(2) itself.
Waiter& real_waiter();

/// One source of terminal events: the bytes of the terminal decoded into keys,
/// mouse events, pastes and focus changes, and a resize event with the new
/// size on every SIGWINCH (through a pipe that the signal handler writes).
/// One source at a time takes SIGWINCH; the handler it replaced is back when
/// the source is gone.
class EventSource {
public:
    struct Options {
        int input_fd = -1;  ///< taken over: closed with the source, read non-blocking
        int size_fd = -1;   ///< the terminal whose size a resize reports (not taken over)
        platform::Clock* clock = &platform::real_clock();
        Waiter* waiter = &real_waiter();
    };

    /// The terminal of stdin, through a descriptor of its own, so that reading
    /// it non-blocking leaves the descriptor the shell shares alone.
    static std::expected<std::unique_ptr<EventSource>, Error> open();
    static std::expected<std::unique_ptr<EventSource>, Error> create(Options options);

    ~EventSource();
    EventSource(const EventSource&) = delete;
    EventSource& operator=(const EventSource&) = delete;

    /// The next event, waiting for it at most `timeout`; none when none came.
    /// Reads only what is there, so it never waits longer: a partial sequence
    /// stays in the decoder until the rest comes or its wait is over. A failed
    /// wait, read or size query, or an input that has ended, is an error.
    std::expected<std::optional<Event>, Error> next(std::chrono::milliseconds timeout);

private:
    EventSource(Options options, int resize_read, int resize_write);
    std::optional<Event> ready();
    std::expected<void, Error> read_input();
    std::expected<void, Error> take_resize();

    Options options_;
    int resize_read_;
    int resize_write_;
    InputDecoder decoder_;
    std::deque<Event> finished_;
    std::deque<Event> resizes_;
    bool ended_ = false;
};

}  // namespace tessarin::term
