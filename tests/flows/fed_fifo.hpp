// SPDX-License-Identifier: MIT
// A FIFO that a program is feeding: a writer holds it open, with the bytes it
// has written so far waiting in it. The writer lets go after hold, so that an
// editor that does wait on the FIFO finishes (and its test fails) rather than
// hangs.
#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::test {

class FedFifo {
public:
    FedFifo(const std::string& path, const std::vector<std::uint8_t>& bytes, std::chrono::milliseconds hold)
        : path_(path) {
        if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + path);
        // Read and write: opens at once, and counts as a writer.
        fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) throw std::runtime_error("open " + path);
        if (::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            throw std::runtime_error("write " + path);
        }
        closer_ = std::thread([this, hold] {
            std::unique_lock<std::mutex> lock(mutex_);
            cv_.wait_for(lock, hold, [this] { return stop_; });
            ::close(fd_);
            fd_ = -1;
        });
    }
    ~FedFifo() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        closer_.join();
        ::unlink(path_.c_str());
    }
    FedFifo(const FedFifo&) = delete;
    FedFifo& operator=(const FedFifo&) = delete;

    // The bytes still waiting in the FIFO: all of them while nobody has read
    // it; -1 once the writer has let go.
    long Waiting() {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &n) != 0) return -1;
        return n;
    }

private:
    std::string path_;
    int fd_ = -1;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::thread closer_;
};

}  // namespace quorvel::test
