/*
 * Queues work for threads that loop in serve until the destructor raises the stop flag; one mutex
 * guards the queue, the idle count and that flag.
 */
#include "SkyvaneCore/engine/WorkerPool.h"

namespace skyvane {

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

void WorkerPool::run(std::function<void()> work) {
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(work));
    // A woken thread counts as idle until it holds the lock again, so the whole queue is compared:
    // two items queued with one idle thread start another.
    if (m_queue.size() <= m_idle) {
        m_wake.notify_one();
        return;
    }
    try {
        m_threads.emplace_back([this] { serve(); });
    } catch (...) {
        // The lock has been held since the push, so the last item is still this one.
        m_queue.pop_back();
        throw;
    }
}

std::size_t WorkerPool::threads() const {
    std::lock_guard lock(m_mutex);
    return m_threads.size();
}

void WorkerPool::serve() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        m_wake.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
        --m_idle;
        if (m_queue.empty())
            return; // stopping, nothing left to run
        std::function<void()> work = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        work();
        work = nullptr; // what the work holds is released outside the lock
        lock.lock();
    }
}

} // namespace skyvane
