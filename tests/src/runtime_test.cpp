#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>

#include "src/runtime.hpp"

namespace tessarin {
namespace {

asio::awaitable<int> answer() { co_return 42; }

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
    auto task = [&runtime]() -> asio::awaitable<bool> {
        const auto worker = std::this_thread::get_id();
        const auto blocking = co_await run_blocking<std::thread::id>(runtime.blocking_executor(),
                                                                      [] { return std::this_thread::get_id(); });
        co_return blocking != worker && std::this_thread::get_id() == worker;
    };
    EXPECT_TRUE(runtime.block_on(task()));
}

TEST(Runtime, TimerPausesDoNotHoldTheOnlyWorker) {
    Runtime runtime{1, 1};
    std::atomic<bool> other_ran{false};
    auto task = [&]() -> asio::awaitable<bool> {
        asio::co_spawn(runtime.executor(), [&]() -> asio::awaitable<void> {
            other_ran = true;
            co_return;
        }, asio::detached);
        co_await timer_sleeper().sleep(std::chrono::milliseconds(5));
        co_return other_ran.load();
    };
    EXPECT_TRUE(runtime.block_on(task()));
}

TEST(Runtime, ShutdownStopsPendingWorkAndRaisesTheFlag) {
    Runtime runtime{1, 1};
    std::atomic<bool> saw_flag{false};
    std::atomic<bool> started{false};
    asio::post(runtime.blocking_executor(), [&] {
        started = true;
        while (!shutdown_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        saw_flag = true;
    });
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    runtime.shutdown();
    EXPECT_TRUE(saw_flag);
    EXPECT_FALSE(shutdown_requested());
}

}  // namespace
}  // namespace tessarin
