// Start-up under real resource limits: when a thread of the runtime cannot be
// started, the built binary says so ("errors-runtime") and ends with exit code
// 1 at once, instead of hanging.
//
// The limits are set in a child process before it runs the binary. As root
// RLIMIT_NPROC is not enforced, so the limit that bites is the address space
// (RLIMIT_AS), which binds root too. RLIMIT_STACK, which glibc takes as the
// size of every new thread's stack, is raised to 4 GiB, so that the address
// space limit decides exactly how many threads can start whatever the rest of
// the program maps (well under 2 GiB): a limit of (n + 1/2) stacks lets n
// threads start and refuses the next. Each case lets the threads before one
// start and refuses that one (a pool refused part way used to hang); a hang is
// ended after 10 s and fails the test.
//
// The address sanitizer's shadow memory cannot be mapped under any address
// space limit, so the sanitized build limits the number of tasks instead
// (RLIMIT_NPROC): a limit of n + 1 lets n threads start beside the main one.
// That limit binds only a user without privileges, so there the child runs
// under a user id of its own, unused by anything else, which needs root.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "src/base/runtime.hpp"
#include "tests/e2e/e2e_util.hpp"
#include "tests/support/needs.hpp"
#include "tests/support/test_key.hpp"

namespace {

using namespace std::chrono_literals;
using tessarin_e2e::Result;
using tessarin_e2e::Sandbox;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

constexpr rlim_t kStack = rlim_t{4} << 30;
using test_support::kTestKey;

struct Limited {
    Result result;
    bool hung = false;
};

/// The user id the sanitized build's child runs under: one per test process,
/// so that tests running side by side never count each other's tasks.
uid_t own_user() { return static_cast<uid_t>(40000 + ::getpid() % 20000); }

/// Runs the binary with `args` in `box`, the environment `env` (NAME=value)
/// and, when `threads` is given, room for that many threads beside the main
/// one: an address space that holds the program and that many thread stacks
/// and a half, or in the sanitized build that many tasks and one.
Limited run_limited(const Sandbox& box, const std::vector<std::string>& args, std::vector<std::string> env,
                    std::optional<int> threads) {
    const uid_t user = own_user();
    if (kAddressSanitizer) {
        env.push_back("ASAN_OPTIONS=detect_leaks=0");
        if (::chown(box.root.c_str(), user, user) != 0) return {};
    }
    std::vector<std::string> words{TESSARIN_BIN};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<std::string> vars{"PATH=/usr/bin:/bin", "HOME=" + box.root.string(),
                                  "TESSARIN_CONFIG_DIR=" + box.config.string()};
    vars.insert(vars.end(), env.begin(), env.end());
    std::vector<char*> argv, envp;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    const std::string out = (box.root / "out").string(), err = (box.root / "err").string();
    const rlim_t space = threads ? kStack * static_cast<rlim_t>(*threads) + kStack / 2 : RLIM_INFINITY;
    const rlim_t tasks = threads ? static_cast<rlim_t>(*threads) + 1 : RLIM_INFINITY;

    // Opened before the user id changes: that user may not be able to reach the build folder
    // (a checkout under /root or in a private temporary folder), only to run the file itself.
    const int program = ::open(TESSARIN_BIN, O_RDONLY | O_CLOEXEC);
    if (program < 0) return {};
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        // Only async-signal-safe calls until exec.
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || o < 0 || e < 0) ::_exit(121);
        if (kAddressSanitizer) {
            const rlimit limit{tasks, tasks};
            if ((threads && ::setrlimit(RLIMIT_NPROC, &limit) != 0) || ::setgroups(0, nullptr) != 0 ||
                ::setgid(user) != 0 || ::setuid(user) != 0)
                ::_exit(120);
        } else {
            const rlimit stack{kStack, kStack};
            const rlimit as{space, space};
            if (::setrlimit(RLIMIT_STACK, &stack) != 0 || ::setrlimit(RLIMIT_AS, &as) != 0) ::_exit(120);
        }
        ::dup2(in, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::fexecve(program, argv.data(), envp.data());
        ::_exit(122);
    }
    ::close(program);
    Limited limited;
    if (child < 0) return limited;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (std::chrono::steady_clock::now() - started > 10s) {
            limited.hung = true;
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(5ms);
    }
    limited.result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    limited.result.out = tessarin_e2e::slurp(out);
    limited.result.err = tessarin_e2e::slurp(err);
    return limited;
}

int workers() { return static_cast<int>(tessarin::Runtime::kCommandWorkers); }
int blocking_threads() { return static_cast<int>(tessarin::Runtime::kCommandBlockingThreads); }

void expect_runtime_error(const Limited& run) {
    EXPECT_FALSE(run.hung) << "still running after 10 s";
    EXPECT_EQ(run.result.code, 1) << run.result.err;
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(run.result.err, "error: cannot start the async runtime: Resource temporarily unavailable\n");
}

class UnderLimits : public testing::Test {
protected:
    void SetUp() override {
        if (kAddressSanitizer)
            TESSARIN_NEEDS(::geteuid() == 0,
                           "the sanitized build limits threads under a user id of its own: run as root");
    }
    Sandbox box;
};

TEST_F(UnderLimits, AWorkerThatCannotStartEndsTheRunWithTheRuntimeError) {
    // Without the limit the command runs: the limit is what fails it.
    auto unlimited = run_limited(box, {"config", "list"}, {}, std::nullopt);
    ASSERT_EQ(unlimited.result.code, 0) << unlimited.result.err;

    // One worker starts and the second cannot, or a single one cannot start.
    const int fit = workers() > 1 ? 1 : 0;
    expect_runtime_error(run_limited(box, {"config", "list"}, {}, fit));
    // Room for all workers but one.
    if (workers() > 2) expect_runtime_error(run_limited(box, {"config", "list"}, {}, workers() - 1));
    // Room for all of them: the command runs.
    auto enough = run_limited(box, {"config", "list"}, {}, workers());
    EXPECT_EQ(enough.result.code, 0) << enough.result.err;
    EXPECT_FALSE(enough.hung);
}

TEST_F(UnderLimits, ABlockingThreadThatCannotStartEndsTheQueryWithTheRuntimeError) {
    // Nothing listens on the discard port: a query that got to sending would
    // end with "cannot reach".
    const std::vector<std::string> env{std::string("TESSARIN_API_KEY=") + kTestKey,
                                       "TESSARIN_API_URL=http://127.0.0.1:9"};
    auto unlimited = run_limited(box, {"integrate(x, x)"}, env, std::nullopt);
    ASSERT_EQ(unlimited.result.code, 1);
    ASSERT_NE(unlimited.result.err.find("cannot reach http://127.0.0.1:9"), std::string::npos) << unlimited.result.err;

    // Every worker starts, and every blocking thread but the last.
    const int short_of_one = workers() + blocking_threads() - 1;
    expect_runtime_error(run_limited(box, {"integrate(x, x)"}, env, short_of_one));
    expect_runtime_error(run_limited(box, {"--no-check", "integrate(x, x)"}, env, short_of_one));
    // Room for both pools: the query gets to sending, its check needing no
    // thread of its own.
    auto enough = run_limited(box, {"integrate(x, x)"}, env, workers() + blocking_threads());
    EXPECT_FALSE(enough.hung);
    EXPECT_EQ(enough.result.code, 1);
    EXPECT_NE(enough.result.err.find("cannot reach http://127.0.0.1:9"), std::string::npos) << enough.result.err;
}

}  // namespace
