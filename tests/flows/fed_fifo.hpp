// SPDX-License-Identifier: MIT
// A FIFO that a program is feeding: a writer holds it open, with the bytes it
// has written so far waiting in it. The writer lets go after hold, so that an
// editor that does wait on the FIFO finishes (and its test fails) rather than
// hangs. Made in test_support_posix.cpp; Windows has no FIFOs in folders, and
// there the constructor throws.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::test {

class FedFifo {
public:
    FedFifo(const std::string& path, const std::vector<std::uint8_t>& bytes, std::chrono::milliseconds hold);
    ~FedFifo();
    FedFifo(const FedFifo&) = delete;
    FedFifo& operator=(const FedFifo&) = delete;

    // The bytes still waiting in the FIFO: all of them while nobody has read
    // it; -1 once the writer has let go.
    long Waiting();

private:
    std::string path_;
    std::intptr_t fd_ = -1;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::thread closer_;
};

}  // namespace quorvel::test
