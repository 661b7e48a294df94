#pragma once

#include <functional>
#include <optional>
#include <string>

namespace skyvane {

// Hands a link to the user's default browser. Callers check the link (SafeLink) first.
class UrlOpener {
public:
    // Absent when the link was handed on; otherwise the user-facing text of the failure.
    using OpenDone = std::function<void(std::optional<std::string> failure)>;

    virtual ~UrlOpener() = default;
    // Whether the link was handed on; the browser's own outcome is not known.
    virtual bool open(const std::string& url) = 0;
    // Hands the link on and reports, later on the calling thread's event loop, whether the opener
    // could do it. By default: the outcome of open(url), at once.
    virtual void openReporting(const std::string& url, OpenDone done) {
        const bool opened = open(url);
        if (done)
            done(opened ? std::nullopt : std::optional<std::string>("No program to open links was found."));
    }
};

} // namespace skyvane
