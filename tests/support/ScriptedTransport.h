#pragma once

#include "SkyvaneCore/http/AdapterError.h"
#include "SkyvaneCore/http/HTTPTransport.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace skyvane::test {

// A request that ScriptedTransport::holdUntilStopped keeps in flight, so a test can stop the pass
// while the request is under way and see whether the stop reached it.
class HeldRequest {
public:
    // False when the request was not sent within the limit.
    bool waitUntilSent(std::chrono::seconds limit = std::chrono::seconds(10)) const;
    // True once the stop token the request was sent with fired while it was held.
    bool sawStop() const;

private:
    friend class ScriptedTransport;
    mutable std::mutex m_mutex;
    mutable std::condition_variable_any m_changed;
    bool m_sent = false;
    bool m_stopped = false;
};

// A fake HTTPTransport: records every request exactly as sent and answers each from the replies
// scripted for its endpoint (the URL up to "?"), first in, first out. A request with nothing
// scripted fails the test and throws TransportError. Safe to call from several threads at once.
class ScriptedTransport : public HTTPTransport {
public:
    // A scripted answer; may throw (a TransportError, say) or look at the stop token.
    using Step = std::function<HTTPReply(const HTTPRequest&, std::stop_token)>;

    void reply(const std::string& endpoint, int status, std::string body,
               std::vector<std::pair<std::string, std::string>> headers = {});
    void step(const std::string& endpoint, Step step);
    // Scripts a step that holds its request until the request's stop token fires (10 s at most),
    // then throws TransportError: cancelled when stopped, timedOut otherwise.
    std::shared_ptr<const HeldRequest> holdUntilStopped(const std::string& endpoint);

    std::vector<HTTPRequest> requests() const;
    HTTPReply send(const HTTPRequest& request, std::stop_token stop = {}) const override;

private:
    mutable std::mutex m_mutex;
    mutable std::map<std::string, std::deque<Step>> m_steps;
    mutable std::vector<HTTPRequest> m_requests;
};

// The URL up to "?".
std::string endpointOf(const std::string& url);
// The query items of a URL (or of a path with query), in order, percent-decoded.
std::vector<std::pair<std::string, std::string>> queryOf(const std::string& url);
// The value of a request header, or "" when it is not set.
std::string headerOf(const HTTPRequest& request, const std::string& name);
// The text of tests/fixtures/<relative>; fails the test when it cannot be read.
std::string fixtureText(const std::string& fixturesRoot, const std::string& relative);

// The AdapterError that fn throws; nullopt (and a test failure) when it throws none.
template <class F> std::optional<AdapterError> adapterErrorOf(F fn) {
    try {
        fn();
    } catch (const AdapterError& e) {
        return e;
    }
    ADD_FAILURE() << "expected an AdapterError";
    return std::nullopt;
}

} // namespace skyvane::test
