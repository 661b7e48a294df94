#pragma once

#include "SkyvaneApp/Credentials/CancelledError.h"
#include "SkyvaneApp/Credentials/KeychainVault.h"
#include "SkyvaneApp/Credentials/Sleeper.h"
#include "SkyvaneApp/Credentials/TwitchAuth.h"
#include "tests/SkyvaneApp/Credentials/MemorySecretStore.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace skyvane::test {

// Virtual wall clock shared by the transport, the sleeper and the code under test.
class VirtualClock {
public:
    explicit VirtualClock(TimePoint start) : m_now(start) {}
    TimePoint now() const {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    void advance(double seconds) {
        std::lock_guard lock(m_mutex);
        m_now = addSeconds(m_now, seconds);
    }

private:
    mutable std::mutex m_mutex;
    TimePoint m_now;
};

// Sleeps in virtual time: records each wait and moves the clock; onSleep (given the wait's
// index) may trigger a stop, which ends the wait with CancelledError as a real sleeper does.
class VirtualSleeper : public Sleeper {
public:
    explicit VirtualSleeper(std::shared_ptr<VirtualClock> clock) : m_clock(std::move(clock)) {}
    void sleep(double seconds, std::stop_token stop) override {
        if (stop.stop_requested())
            throw CancelledError();
        m_sleeps.push_back(seconds);
        if (onSleep)
            onSleep(m_sleeps.size() - 1);
        if (stop.stop_requested())
            throw CancelledError();
        m_clock->advance(seconds);
    }
    const std::vector<double>& sleeps() const { return m_sleeps; }
    std::function<void(std::size_t)> onSleep;

private:
    std::shared_ptr<VirtualClock> m_clock;
    std::vector<double> m_sleeps;
};

// Answers every request with the handler and records it with the virtual time it went out.
class ClockedTransport : public HTTPTransport {
public:
    struct Sent {
        HTTPRequest request;
        TimePoint at;
    };
    using Handler = std::function<HTTPReply(const HTTPRequest&)>;

    explicit ClockedTransport(std::shared_ptr<VirtualClock> clock) : m_clock(std::move(clock)) {}
    HTTPReply send(const HTTPRequest& request, std::stop_token) const override {
        Handler handler;
        {
            std::lock_guard lock(m_mutex);
            m_sent.push_back({request, m_clock->now()});
            handler = m_handler;
        }
        return handler(request);
    }
    void answer(Handler handler) {
        std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
    }
    std::vector<Sent> sent() const {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }

private:
    std::shared_ptr<VirtualClock> m_clock;
    mutable std::mutex m_mutex;
    Handler m_handler = [](const HTTPRequest&) { return HTTPReply{"", 500, {}}; };
    mutable std::vector<Sent> m_sent;
};

} // namespace skyvane::test
