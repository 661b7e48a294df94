#pragma once

#include "SkyvaneCore/pages/PublicPage.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace skyvane::test {

// A fake page reader: answers each URL from what the test scripted for it and records every
// call. A URL with nothing scripted fails the read with AdapterError::invalidResponse.
// Safe to call from several threads at once.
class ScriptedPageReader {
public:
    // A scripted answer; may block, throw, or look at the stop token.
    using Step = std::function<std::string(const std::string& url, std::stop_token stop)>;
    struct Call {
        std::string url;
        Platform platform;
    };

    void page(const std::string& url, std::string json);
    void fail(const std::string& url, std::exception_ptr error);
    void step(const std::string& url, Step step);

    PageReader reader();
    std::vector<Call> calls() const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Step> m_steps;
    std::vector<Call> m_calls;
};

} // namespace skyvane::test
