/*
 * Exercises the runtime's two thread pools, workers for coroutines and a separate pool for
 * blocking work, with thread counts small enough that a wrong thread or a held worker shows. The
 * first number given to a Runtime is its workers, the second its blocking threads. Coroutines
 * enter through block_on, which hands back their result or their exception. The failure tests pass
 * in a starter that runs out of threads on demand, and do so on a separate thread with a time
 * limit, because the likely failure is a hang.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>

#include "src/base/runtime.hpp"

namespace tessarin {
namespace {

asio::awaitable<int> answer() { co_return 42; }

// The co_return is never reached but makes this a coroutine. Without it the exception would leave
// the plain call, before block_on had anything to run.
asio::awaitable<int> fails() {
    throw std::runtime_error("broken");
    co_return 0;
}

TEST(Runtime, BlockOnGivesTheResultOrRethrows) {
    Runtime runtime{2, 1};
    EXPECT_EQ(runtime.block_on(answer()), 42);
    EXPECT_THROW(runtime.block_on(fails()), std::runtime_error);
    EXPECT_EQ(Runtime::current(), &runtime);
    EXPECT_GE(Runtime::processors(), 1u);
}

TEST(Runtime, BlockingWorkRunsOffTheWorkersAndResumesOnThem) {
    Runtime runtime{1, 1};
    // The captures live in the closure object and not in the coroutine frame, so the lambda has to
    // outlive the run. It does, as block_on returns only once the result is there.
    auto task = [&runtime]() -> asio::awaitable<bool> {
        const auto worker = std::this_thread::get_id();
        const auto blocking = co_await run_blocking<std::thread::id>(runtime.blocking_executor(),
                                                                     [] { return std::this_thread::get_id(); });
        // With one worker, "resumes on the workers" can be checked as equality of thread ids; with
        // two, the coroutine could rightly continue on the other one.
        co_return blocking != worker&& std::this_thread::get_id() == worker;
    };
    EXPECT_TRUE(runtime.block_on(task()));
}

TEST(Runtime, TimerPausesDoNotHoldTheOnlyWorker) {
    Runtime runtime{1, 1};
    std::atomic<bool> other_ran{false};
    auto task = [&]() -> asio::awaitable<bool> {
        asio::co_spawn(
            runtime.executor(),
            [&]() -> asio::awaitable<void> {
                other_ran = true;
                co_return;
            },
            asio::detached);
        // The pause must suspend the coroutine and not block its thread: on a single worker, a
        // coroutine queued behind this one gets its turn only while this one is suspended.
        co_await timer_sleeper().sleep(std::chrono::milliseconds(5));
        co_return other_ran.load();
    };
    EXPECT_TRUE(runtime.block_on(task()));
}

TEST(Runtime, ShutdownStopsPendingWorkAndRaisesTheFlag) {
    Runtime runtime{1, 1};
    std::atomic<bool> saw_flag{false};
    std::atomic<bool> started{false};
    // This work ends only when it sees the flag, so a shutdown that waited for it without raising
    // the flag first would never return. The wait for `started` makes sure it is running and not
    // merely queued when the shutdown begins.
    asio::post(runtime.blocking_executor(), [&] {
        started = true;
        while (!shutdown_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        saw_flag = true;
    });
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    runtime.shutdown();
    EXPECT_TRUE(saw_flag);
    // The flag is read without naming a runtime, so it has to be down again afterwards for later
    // runtimes in the same process.
    EXPECT_FALSE(shutdown_requested());
}

/// Starts threads as the plain starter does while `left` allows; the next
/// start fails as `std::thread` does when the system has no thread to give.
struct LimitedStarter {
    // Both counts are shared pointers because the starter is copied into the runtime: the test can
    // read `started`, or raise `left` later, and the copy works on the same numbers.
    explicit LimitedStarter(int allowed) : left(std::make_shared<std::atomic<int>>(allowed)) {}
    std::shared_ptr<std::atomic<int>> left;
    std::shared_ptr<std::atomic<int>> started = std::make_shared<std::atomic<int>>(0);
    ThreadStarter starter() const {
        return [left = left, started = started](std::function<void()> body) {
            if (left->load() <= 0)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            --*left;
            ++*started;
            return std::thread(std::move(body));
        };
    }
};

/// Runs `make` on a thread of its own and says whether it ended within 5 s:
/// a start that hangs must fail the test, not stop it.
template <class Make>
bool ends_soon(Make make) {
    // The packaged task stores an exception in the future, where letting it leave the thread would
    // end the process. Its future also doesn't wait when destroyed, unlike one from std::async, so
    // a hung thread can't hold up the return.
    std::packaged_task<void()> task(std::move(make));
    auto done = task.get_future();
    std::thread(std::move(task)).detach();
    return done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

TEST(Runtime, AWorkerThatCannotStartEndsTheOnesStartedAndSaysWhy) {
    // Of four workers, the first, the second or the last start fails, so there are none, one or
    // three running threads to end before the error can leave the constructor.
    for (int allowed : {0, 1, 3}) {
        LimitedStarter limit(allowed);
        std::string error;
        const bool ended = ends_soon([&] {
            try {
                Runtime runtime{4, 1, limit.starter()};
                error = "started";
            } catch (const RuntimeStartError& failure) {
                error = failure.what();
            }
        });
        ASSERT_TRUE(ended) << allowed << " of 4 workers started: the start hangs";
        // The expected text is asked of the system, as the wording for EAGAIN differs between
        // platforms.
        EXPECT_EQ(error, std::error_code(EAGAIN, std::generic_category()).message()) << allowed;
        EXPECT_EQ(limit.started->load(), allowed);
    }
    EXPECT_EQ(Runtime::current(), nullptr);
}

TEST(Runtime, ABlockingThreadThatCannotStartFailsTheRequestForThePool) {
    LimitedStarter limit(3);  // both workers and one blocking thread of three
    const bool ended = ends_soon([&] {
        Runtime runtime{2, 3, limit.starter()};
        // The pool is requested from inside a worker, so the error has to surface there as an
        // exception the coroutine can catch.
        auto task = [&runtime]() -> asio::awaitable<std::string> {
            try {
                (void)runtime.blocking_executor();
            } catch (const RuntimeStartError& failure) {
                co_return failure.what();
            }
            co_return "started";
        };
        EXPECT_EQ(runtime.block_on(task()), std::error_code(EAGAIN, std::generic_category()).message());
        // The workers still run, and a later request tries again.
        *limit.left = 3;
        EXPECT_EQ(runtime.block_on(answer()), 42);
        // Three more starts cover a whole blocking pool, so this request succeeds even if the
        // thread from the failed attempt was not kept.
        const auto blocking = runtime.blocking_executor();
        std::promise<int> ran;
        asio::post(blocking, [&ran] { ran.set_value(7); });
        EXPECT_EQ(ran.get_future().get(), 7);
    });
    EXPECT_TRUE(ended) << "the start of the blocking pool hangs";
}

TEST(Runtime, WorkersAreThePoolsOwnThreads) {
    Runtime runtime{3, 2};
    std::atomic<int> inside{0};
    std::promise<void> all;
    auto done = all.get_future();
    for (int i = 0; i < 3; ++i) {
        asio::post(runtime.executor(), [&] {
            // Only the task that brings the count to 3 sets the promise, since setting it twice
            // would throw. A task run outside the pool isn't counted, and the wait below then
            // times out.
            if (runtime.executor().running_in_this_thread() && ++inside == 3) all.set_value();
        });
    }
    EXPECT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

}  // namespace
}  // namespace tessarin
