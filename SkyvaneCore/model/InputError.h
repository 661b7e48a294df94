#pragma once

#include <stdexcept>
#include <string>

namespace skyvane {

// A rejected creator or watchlist change; what() is the text shown to the user.
class InputError : public std::runtime_error {
public:
    enum class Kind { invalid, duplicate };

    static InputError invalid(const std::string& text) { return InputError(Kind::invalid, text); }
    static InputError duplicate() { return InputError(Kind::duplicate, "You already track that creator."); }

    Kind kind() const { return m_kind; }

private:
    InputError(Kind kind, const std::string& text) : std::runtime_error(text), m_kind(kind) {}
    Kind m_kind;
};

} // namespace skyvane
