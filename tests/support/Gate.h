#pragma once

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <span>

namespace skyvane::test {

// A one-shot gate: workers wait at it until the test opens it; the test can wait for arrivals.
// A worker waits at most kLimit, then fails the test and goes on, so a test that stopped before
// opening its gate (a failed ASSERT) ends with a message instead of hanging.
class Gate {
public:
    static constexpr std::chrono::seconds kLimit{20};

    void arriveAndWait() {
        std::unique_lock lock(m_mutex);
        ++m_arrived;
        m_changed.notify_all();
        if (!m_changed.wait_for(lock, kLimit, [&] { return m_open; }))
            ADD_FAILURE() << "A worker waited " << kLimit.count() << " s at a gate the test never opened.";
    }
    bool waitForArrivals(int count, std::chrono::seconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_arrived >= count; });
    }
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrived = 0;
    bool m_open = false;
};

// Opens the gates when it goes out of scope. Declared after the work that waits at them, it lets
// that work go as soon as the test stops, also when a failed ASSERT stopped it early.
class OpenAtExit {
public:
    explicit OpenAtExit(std::span<Gate> gates) : m_gates(gates) {}
    ~OpenAtExit() {
        for (Gate& gate : m_gates)
            gate.open();
    }
    OpenAtExit(const OpenAtExit&) = delete;
    OpenAtExit& operator=(const OpenAtExit&) = delete;

private:
    std::span<Gate> m_gates;
};

} // namespace skyvane::test
