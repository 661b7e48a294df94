/*
 * Looks up each URL in a map of steps; fixed pages and errors are stored as steps too, so every
 * read takes the same path.
 */
#include "tests/support/ScriptedPageReader.h"

#include "SkyvaneCore/http/AdapterError.h"

namespace skyvane::test {

void ScriptedPageReader::page(const std::string& url, std::string json) {
    step(url, [json = std::move(json)](const std::string&, std::stop_token) { return json; });
}

void ScriptedPageReader::fail(const std::string& url, std::exception_ptr error) {
    step(url, [error](const std::string&, std::stop_token) -> std::string { std::rethrow_exception(error); });
}

void ScriptedPageReader::step(const std::string& url, Step step) {
    std::lock_guard lock(m_mutex);
    // Scripting a URL again replaces its step. A step is not used up, so repeated reads run it
    // again.
    m_steps[url] = std::move(step);
}

PageReader ScriptedPageReader::reader() {
    // The returned function points to this object, which must outlive it.
    return [this](const std::string& url, Platform platform, std::stop_token stop) {
        // Copied under the lock but run after it is released, so a step that blocks does not hold
        // up other reads or calls().
        Step step;
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back({url, platform});
            if (auto it = m_steps.find(url); it != m_steps.end())
                step = it->second;
        }
        if (!step)
            throw AdapterError::invalidResponse();
        return step(url, stop);
    };
}

std::vector<ScriptedPageReader::Call> ScriptedPageReader::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

} // namespace skyvane::test
