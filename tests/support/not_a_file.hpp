#pragma once
// What may stand where a file belongs and is none: a FIFO no one writes to, a
// device that never ends, a folder. A reader that waits on the FIFO is
// rescued after a while, so that the fault fails its test instead of
// hanging it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <thread>

namespace tessarin::testing_support {

enum class NotAFile { fifo, device, folder };

struct NotAFileCase {
    NotAFile kind;
    std::string_view name;
};

/// The device is reached through a link, as a person's file could be.
inline constexpr std::array<NotAFileCase, 3> NOT_A_FILE{{
    {NotAFile::fifo, "a FIFO without a writer"},
    {NotAFile::device, "a link to /dev/zero"},
    {NotAFile::folder, "a folder"},
}};

/// How a reader names the fault: a folder as the system does.
inline std::string_view refusal_text(NotAFile kind) {
    return kind == NotAFile::folder ? "Is a directory" : "not a regular file";
}

/// Puts `kind` at `path` in place of whatever was there (its folder made);
/// false when the system refused.
inline bool put_not_a_file(const std::filesystem::path& path, NotAFile kind) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::filesystem::remove_all(path, ec);
    switch (kind) {
        case NotAFile::fifo:
            return ::mkfifo(path.c_str(), 0600) == 0;
        case NotAFile::device:
            std::filesystem::create_symlink("/dev/zero", path, ec);
            return !ec;
        case NotAFile::folder:
            return std::filesystem::create_directory(path, ec);
    }
    return false;
}

/// While it lives, opens every FIFO it was given for writing once `after` has
/// passed and closes it at once: a reader blocked on one then reads its end.
class FifoRescue {
public:
    explicit FifoRescue(std::filesystem::path fifo, std::chrono::milliseconds after = std::chrono::seconds(10))
        : thread_([this, fifo = std::move(fifo), after] {
              const auto deadline = std::chrono::steady_clock::now() + after;
              while (!done_.load() && std::chrono::steady_clock::now() < deadline)
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              // Without a reader the open fails at once; try until one comes.
              while (!done_.load()) {
                  const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0) {
                      ::close(fd);
                      rescued_.store(true);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    ~FifoRescue() {
        done_.store(true);
        thread_.join();
    }
    FifoRescue(const FifoRescue&) = delete;
    FifoRescue& operator=(const FifoRescue&) = delete;

    /// Whether a reader had to be let go: the code under test waited.
    bool rescued() const { return rescued_.load(); }

private:
    std::atomic<bool> done_{false};
    std::atomic<bool> rescued_{false};
    std::thread thread_;
};

}  // namespace tessarin::testing_support
