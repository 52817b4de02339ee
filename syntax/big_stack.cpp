/*
 * Runs work on a pthread with a chosen stack size: `run_with_stack` keeps a `Job` on its own
 * stack, `trampoline` runs it on the new thread, and the join brings back its exception.
 */
#include "syntax/big_stack.hpp"

#include <pthread.h>

namespace tessarin::syntax {
namespace {

struct Job {
    const std::function<void()>* work;
    std::exception_ptr failure;
};

void* trampoline(void* arg) {
    auto* job = static_cast<Job*>(arg);
    try {
        (*job->work)();
    } catch (...) {
        // An exception that left a thread's start function would end the program, so it is carried
        // back.
        job->failure = std::current_exception();
    }
    return nullptr;
}

}  // namespace

std::expected<void, std::error_code> run_with_stack(std::size_t stack_bytes, const std::function<void()>& work,
                                                    const std::function<void()>& while_waiting) {
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0)
        return std::unexpected(std::error_code(rc, std::generic_category()));
    Job job{&work, nullptr};
    pthread_t thread;
    int rc = pthread_attr_setstacksize(&attr, stack_bytes);
    // Skipped when the size was refused; the work then never runs.
    if (rc == 0) rc = pthread_create(&thread, &attr, trampoline, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) return std::unexpected(std::error_code(rc, std::generic_category()));
    if (while_waiting) {
        try {
            // If this throws, its exception wins and one from the work is dropped.
            while_waiting();
        } catch (...) {
            pthread_join(thread, nullptr);  // `job` must outlive the thread
            throw;
        }
    }
    pthread_join(thread, nullptr);
    // Read only after the join, when the thread can no longer write it.
    if (job.failure) std::rethrow_exception(job.failure);
    return {};
}

}  // namespace tessarin::syntax
