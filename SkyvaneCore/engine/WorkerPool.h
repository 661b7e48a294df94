#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace skyvane {

// Threads kept for the engine's jobs: work runs at once on an idle thread, or on a new one when
// every thread is busy, so any number of jobs run at the same time and a pass starts no thread
// that an earlier pass left idle. Thread-safe. The destructor waits for running work to end.
class WorkerPool {
public:
    WorkerPool() = default;
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Throws std::system_error when no thread is idle and none can be started; `work` is then not run.
    void run(std::function<void()> work);
    std::size_t threads() const;

private:
    void serve();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    std::size_t m_idle = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace skyvane
