#pragma once

#include <string>

namespace skyvane {

// Hands a link to the user's default browser. Callers check the link (SafeLink) first.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Whether the link was handed on; the browser's own outcome is not known.
    virtual bool open(const std::string& url) = 0;
};

} // namespace skyvane
