/*
 * Plays the server's side of HTTP in tests: answers are queued per endpoint as callables, and
 * send() records the request, takes the front callable and runs it. The queues and the record
 * share one mutex, while a held request has its own, shared by the queued step and the test
 * watching it. Answers must be scripted before the matching request goes out, since send() does
 * not wait for one. The free functions take URLs and requests apart for assertions and load
 * fixture text.
 */
#include "tests/support/ScriptedTransport.h"

#include "SkyvaneCore/http/TransportError.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace skyvane::test {

void ScriptedTransport::reply(const std::string& endpoint, int status, std::string body,
                              std::vector<std::pair<std::string, std::string>> headers) {
    // The lambda owns its body and headers, so the reply can be built after the caller's strings
    // are gone.
    step(endpoint,
         [status, body = std::move(body), headers = std::move(headers)](const HTTPRequest&, std::stop_token) {
             return HTTPReply::make(body, status, headers);
         });
}

void ScriptedTransport::step(const std::string& endpoint, Step step) {
    std::lock_guard lock(m_mutex);
    m_steps[endpoint].push_back(std::move(step));
}

std::shared_ptr<const HeldRequest> ScriptedTransport::holdUntilStopped(const std::string& endpoint) {
    auto held = std::make_shared<HeldRequest>();
    step(endpoint, [held](const HTTPRequest&, std::stop_token stop) -> HTTPReply {
        std::unique_lock lock(held->m_mutex);
        held->m_sent = true;
        held->m_changed.notify_all();
        // Bounded, so a stop that never arrives fails the test instead of hanging it.
        std::condition_variable_any wake;
        // Waiting releases the lock, which lets waitUntilSent() and sawStop() in meanwhile.
        // Nothing notifies wake and the predicate is always false, so only the stop token or the
        // timeout ends the wait.
        wake.wait_for(lock, stop, std::chrono::seconds(10), [] { return false; });
        held->m_stopped = stop.stop_requested();
        held->m_changed.notify_all();
        if (!held->m_stopped)
            throw TransportError(TransportError::Kind::timedOut, "The request timed out.");
        throw TransportError(TransportError::Kind::cancelled, "The check was cancelled.");
    });
    return held;
}

bool HeldRequest::waitUntilSent(std::chrono::seconds limit) const {
    std::unique_lock lock(m_mutex);
    // The predicate is checked before sleeping, so a request sent before this call still gives
    // true at once.
    return m_changed.wait_for(lock, limit, [this] { return m_sent; });
}

bool HeldRequest::sawStop() const {
    std::lock_guard lock(m_mutex);
    return m_stopped;
}

std::vector<HTTPRequest> ScriptedTransport::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

HTTPReply ScriptedTransport::send(const HTTPRequest& request, std::stop_token stop) const {
    Step next;
    {
        // The lock covers only the record and the queue; the step runs after its release, so a
        // held request does not block other senders.
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        auto& queue = m_steps[endpointOf(request.url)];
        if (!queue.empty()) {
            next = std::move(queue.front());
            queue.pop_front();
        }
    }
    if (!next) {
        ADD_FAILURE() << "unscripted request to " << endpointOf(request.url);
        throw TransportError(TransportError::Kind::failed, "unscripted request");
    }
    return next(request, stop);
}

std::string endpointOf(const std::string& url) {
    return url.substr(0, url.find('?'));
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A % without two hex digits after it is kept as it stands: "%41" gives 4 * 16 + 1 = 65,
        // 'A', while "%4" stays "%4".
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

} // namespace

// Splits on & and = before decoding, so an encoded %26 stays inside its value. "/a?x=1&y&z=%20#f"
// gives (x, "1"), (y, "") and (z, " "); a + stays a plus.
std::vector<std::pair<std::string, std::string>> queryOf(const std::string& url) {
    std::vector<std::pair<std::string, std::string>> items;
    const auto mark = url.find('?');
    if (mark == std::string::npos)
        return items;
    std::string_view rest = std::string_view(url).substr(mark + 1);
    rest = rest.substr(0, rest.find('#'));
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const auto eq = pair.find('=');
        items.emplace_back(percentDecode(pair.substr(0, eq)),
                           eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1)));
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    }
    return items;
}

std::string headerOf(const HTTPRequest& request, const std::string& name) {
    // Names are compared case-sensitively, and the first match wins.
    for (const auto& [key, value] : request.headers)
        if (key == name)
            return value;
    return {};
}

std::string fixtureText(const std::string& fixturesRoot, const std::string& relative) {
    std::ifstream in(fixturesRoot + "/" + relative, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "missing fixture " << relative;
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace skyvane::test
