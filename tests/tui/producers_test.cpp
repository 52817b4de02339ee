/*
 * Checks what feeds the event loop: the mapping from terminal events to messages, the
 * input-reading loop, the ticker and the channel between them. The loops run against a scripted
 * read or a clock that only pretends to sleep, so the results do not hang on real time. Messages
 * are told apart by their index in the AppEvent variant or by the type they hold. A loop ends
 * through its stop flag, a failed read or a failed send, so the order of closing and joining
 * matters.
 */
#include "src/tui/producers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace tessarin::tui {
namespace {

using term::MouseButton;
using term::MouseKind;

// 99 stands for no message at all, so a dropped event can sit in the same table as the forwarded
// ones.
std::size_t tag_of(const std::optional<AppEvent>& message) { return message ? message->index() : 99; }

TEST(InputMessage, ForwardsWhatTheLoopUsesAndDropsTheRest) {
    // The first four are positions in the AppEvent variant: reordering its alternatives breaks
    // this table even if the mapping is unchanged.
    constexpr std::size_t key = 0, mouse = 1, paste = 2, resize = 3, dropped = 99;
    auto mouse_event = [](MouseKind kind, MouseButton button = MouseButton::left) {
        return term::Event{term::MouseEvent{kind, button, 3, 4, term::KeyModifier::none}};
    };
    // Keys pass whatever their kind, release included, while a mouse release is dropped; of the
    // wheel only the vertical directions pass.
    const std::vector<std::pair<term::Event, std::size_t>> cases = {
        {term::KeyEvent{term::KeyCode::enter}, key},
        {term::KeyEvent{term::KeyCode::enter, term::KeyModifier::none, term::KeyKind::release}, key},
        {term::KeyEvent{term::KeyCode::up, term::KeyModifier::none, term::KeyKind::repeat}, key},
        {mouse_event(MouseKind::press), mouse},
        {mouse_event(MouseKind::press, MouseButton::right), mouse},
        {mouse_event(MouseKind::wheel_up), mouse},
        {mouse_event(MouseKind::wheel_down), mouse},
        {mouse_event(MouseKind::release), dropped},
        {mouse_event(MouseKind::move), dropped},
        {mouse_event(MouseKind::drag), dropped},
        {mouse_event(MouseKind::wheel_left), dropped},
        {mouse_event(MouseKind::wheel_right), dropped},
        {term::PasteEvent{"x"}, paste},
        {term::ResizeEvent{80, 24}, resize},
        {term::FocusEvent{true}, dropped},
    };
    for (const auto& [event, tag] : cases) EXPECT_EQ(tag_of(input_message(event)), tag) << term::describe(event);
}

TEST(ReadInput, StopsAtTheFlagAtTheLoopsEndAndOnAFailure) {
    {
        // The flag is looked at before each wait.
        auto [sender, receiver] = EventChannel::make();
        std::atomic<bool> stop{false};
        int waits = 0;
        read_input(
            [&](std::chrono::milliseconds wait) -> std::expected<std::optional<term::Event>, term::Error> {
                EXPECT_EQ(wait, INPUT_WAIT);
                // The flag goes up during the third wait: that call still finishes, but no fourth
                // may start.
                if (++waits == 3) stop = true;
                return std::nullopt;
            },
            sender, stop);
        EXPECT_EQ(waits, 3);
    }
    {
        // Once the receiver is gone, the next event ends the thread.
        auto [sender, receiver] = EventChannel::make();
        // Closed before reading starts. Waits 1 and 2 yield nothing, so no send is tried; wait 3
        // yields a key whose send fails. The flag stays false, so only that failure can end the
        // loop.
        receiver.close();
        std::atomic<bool> stop{false};
        int waits = 0;
        read_input(
            [&](std::chrono::milliseconds) -> std::expected<std::optional<term::Event>, term::Error> {
                ++waits;
                if (waits < 3) return std::nullopt;
                return term::Event{term::KeyEvent{term::KeyCode::enter}};
            },
            sender, stop);
        EXPECT_EQ(waits, 3);
    }
    {
        // A failed read ends the thread with a last message, after what came before it.
        auto [sender, receiver] = EventChannel::make();
        std::atomic<bool> stop{false};
        int waits = 0;
        read_input(
            [&](std::chrono::milliseconds) -> std::expected<std::optional<term::Event>, term::Error> {
                if (++waits == 1) return term::Event{term::PasteEvent{"p"}};
                return std::unexpected(term::Error{"read", std::make_error_code(std::errc::io_error)});
            },
            sender, stop);
        EXPECT_EQ(waits, 2);
        EXPECT_EQ(receiver.try_receive()->index(), 2u);
        // The paste sent earlier is still delivered first; the failure follows it, names the
        // failed operation, and is the last message.
        const auto last = receiver.try_receive();
        ASSERT_TRUE(last);
        ASSERT_TRUE(std::holds_alternative<event::InputFailed>(*last));
        EXPECT_NE(std::get<event::InputFailed>(*last).error.find("read"), std::string::npos);
        EXPECT_FALSE(receiver.try_receive());
    }
}

// Oversleeps each wait by 250 ms, as a busy machine would.
class OversleepingClock final : public platform::Clock {
public:
    TimePoint now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void sleep_for(Duration duration) override {
        std::lock_guard lock(mutex_);
        // Keeps the duration asked for, not the overslept one, since the test checks what the
        // ticker requested.
        sleeps_.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(duration));
        // Returns at once and only moves the time on: asked for 120 ms at 0, the clock then reads
        // 370.
        now_ += duration + std::chrono::milliseconds(250);
    }
    std::vector<std::chrono::milliseconds> sleeps() const {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

private:
    mutable std::mutex mutex_;
    TimePoint now_{};
    std::vector<std::chrono::milliseconds> sleeps_;
};

TEST(TickTask, TicksFromTheStartAndCatchesUpAtOnce) {
    auto [sender, receiver] = EventChannel::make();
    OversleepingClock clock;
    // The thread owns a copy of the sender but uses the clock by reference, so it must be joined
    // before the clock is destroyed.
    std::thread ticker([&, ticks = sender] { tick_task(ticks, clock); });
    for (int i = 0; i < 4; ++i) {
        const auto message = receiver.receive();
        ASSERT_TRUE(message && std::holds_alternative<event::Tick>(*message));
    }
    // The ticker has no stop flag here; its next send fails once the receiver is closed. Without
    // this the join would not return.
    receiver.close();
    ticker.join();
    // Tick 0 at once; tick 1 waits 120 ms and lands at 370; ticks 2 (240) and
    // 3 (360) are late and follow without a wait; tick 4 waits until 480.
    const auto sleeps = clock.sleeps();
    // The ticker may get further ticks out before the close, so there can be more than two sleeps.
    ASSERT_GE(sleeps.size(), 2u);
    EXPECT_EQ(sleeps[0], std::chrono::milliseconds(120));
    // 480 - 370 = 110: due times count from the start, so a late tick does not push back the later
    // ones.
    EXPECT_EQ(sleeps[1], std::chrono::milliseconds(110));
}

TEST(EventChannelTest, FailsToSendOnceTheReceiverIsGoneAndEndsWithTheLastSender) {
    auto [sender, receiver] = EventChannel::make();
    EXPECT_TRUE(sender.send(event::Tick{}));
    {
        // The copy's end must not close the channel while the first sender lives.
        const EventSender copy = sender;
        EXPECT_TRUE(copy.send(event::Resize{1, 2}));
    }
    EXPECT_EQ(receiver.receive()->index(), 9u);
    EXPECT_EQ(receiver.receive()->index(), 3u);
    EXPECT_FALSE(receiver.try_receive());
    // Drops the last sender, so receive reports the end instead of blocking.
    sender = EventSender{};
    EXPECT_FALSE(receiver.receive());

    auto [second, gone] = EventChannel::make();
    gone.close();
    EXPECT_FALSE(second.send(event::Tick{}));
}

}  // namespace
}  // namespace tessarin::tui
