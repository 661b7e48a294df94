#pragma once

#include <functional>
#include <string>

namespace skyvane {

// Hands a link to the user's default browser. Callers check the link (SafeLink) first.
class UrlOpener {
public:
    using Opened = std::function<void(bool opened)>;

    virtual ~UrlOpener() = default;
    // Whether the link was handed on; the browser's own outcome is not known.
    virtual bool open(const std::string& url) = 0;
    // Hands the link or file on and reports, once the desktop has answered, whether it opened it;
    // `opened` may run later, on the calling thread. By default, what open() returned.
    virtual void openChecked(const std::string& url, Opened opened) { opened(open(url)); }
};

} // namespace skyvane
