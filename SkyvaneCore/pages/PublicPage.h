#pragma once

#include "SkyvaneCore/model/Platform.h"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace skyvane {

// What a loading page reports to the read that drives it.
struct PageEvent {
    enum class Kind {
        committed,    // the first response arrived and its document began
        loaded,       // the page finished loading (an HTTP error page included)
        failed,       // the navigation failed; text is the engine's description
        crashed,      // the page's content process ended
        scriptValue,  // an evaluation completed; text holds a string result, absent for any other value
        scriptFailed, // an evaluation raised an error; text is its message
    };
    Kind kind = Kind::committed;
    std::optional<std::string> text;
    bool tooLarge = false; // scriptValue only: a string result too large to pass on
};

// One hidden page, loading the URL it was opened with. Used by one thread at a time; dropping it
// closes the page.
class PublicPage {
public:
    virtual ~PublicPage() = default;
    // Runs the script in the main frame; its completion arrives later as an event.
    virtual void evaluate(const std::string& script) = 0;
    // The next event, or none once `deadline` (on the host's clock) has passed or stop is requested.
    virtual std::optional<PageEvent> next(double deadline, std::stop_token stop) = 0;
};

// Opens hidden pages, each with its own empty, off-the-record storage. Thread-safe.
class PageHost {
public:
    virtual ~PageHost() = default;
    // Seconds on a monotonic clock that keeps counting while the computer sleeps.
    virtual double now() const = 0;
    // Starts loading url (bypassing caches, the request bounded by requestTimeout seconds).
    // Throws AdapterError::invalidResponse when no page can be opened.
    virtual std::unique_ptr<PublicPage> open(const std::string& url, double requestTimeout) = 0;
};

// Reads one public page with the platform's detector and returns its JSON text; throws what the
// read throws. Callable from any thread.
using PageReader =
    std::function<std::string(const std::string& url, Platform platform, std::stop_token stop)>;

} // namespace skyvane
