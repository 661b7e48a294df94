#pragma once

#include <stdexcept>
#include <string>

namespace skyvane {

// A page read that failed inside the page: the navigation, the detector script, or its lookup.
// Callers turn it into their own answer; what() says what happened.
class PageReadError : public std::runtime_error {
public:
    enum class Kind { navigation, script, detector };

    static PageReadError navigation(const std::string& detail) {
        return PageReadError(Kind::navigation, "Could not load the page (" + detail + ").");
    }
    static PageReadError script(const std::string& detail) {
        return PageReadError(Kind::script, "The page detector failed (" + detail + ").");
    }
    static PageReadError detector(const std::string& name) {
        return PageReadError(Kind::detector, "The page detector " + name + " is missing.");
    }

    Kind kind() const { return m_kind; }

private:
    PageReadError(Kind kind, const std::string& text) : std::runtime_error(text), m_kind(kind) {}
    Kind m_kind;
};

} // namespace skyvane
