/*
 * Manages one desktop entry file whose presence and content are the whole login-item state.
 * registerItem() builds the text, with execValue() encoding the program path, and replaces the
 * file; status() reads the file afresh on each call, and unregisterItem() deletes it. Encoding
 * runs in a fixed order: argument quoting, then percent doubling, then string escaping. Failures
 * to write or delete reach the caller as LoginItemError, while an entry that cannot be read counts
 * as not registered.
 */
#include "SkyvaneApp/Desktop/XdgAutostartLoginItem.h"

#include "SkyvaneCore/store/AtomicFile.h"
#include "SkyvaneCore/store/StorageError.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>

namespace skyvane {

namespace {

// Characters that need the argument quoted in a desktop entry's Exec key.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// An empty argument is quoted as well, since without the quotes it would vanish from the command
// line.
std::string quotedArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(kReserved) == std::string::npos)
        return argument;
    std::string quoted = "\"";
    for (char c : argument) {
        // These four keep a special meaning inside double quotes, so each gets a backslash; the
        // other reserved characters need only the quotes.
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// The escapes of a desktop-entry string value, applied over the argument quoting.
std::string escapedString(const std::string& value) {
    std::string out;
    for (char c : value) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string trimmed(std::string_view text) {
    // Carriage returns count as blanks, so a file with CRLF line ends is read like any other.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// Whether the entry's main group switches it off: Hidden=true, or the desktop's own switch
// X-GNOME-Autostart-enabled=false (what GNOME's settings write when the user turns it off).
bool switchedOff(std::istream& in) {
    // Keys ahead of the first group header are ignored, as are those in other groups, such as an
    // action's own.
    bool mainGroup = false;
    for (std::string line; std::getline(in, line);) {
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == '#')
            continue;
        if (text[0] == '[') {
            mainGroup = text == "[Desktop Entry]";
            continue;
        }
        const auto eq = text.find('=');
        if (!mainGroup || eq == std::string::npos)
            continue;
        // Split at the first equals sign and trimmed on both sides, so "Hidden = true" matches;
        // the comparison is case-sensitive.
        const std::string key = trimmed(text.substr(0, eq)), value = trimmed(text.substr(eq + 1));
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return true;
    }
    return false;
}

} // namespace

std::filesystem::path XdgAutostartLoginItem::standardDirectory() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // A relative, empty or unset value falls through to HOME, and an unset or empty HOME to /tmp.
    if (configHome && configHome[0] == '/')
        return std::filesystem::path(configHome) / "autostart";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && home[0] ? home : "/tmp") / ".config" / "autostart";
}

std::string XdgAutostartLoginItem::execValue(const std::string& program) {
    std::string value;
    // Percent signs do not cause quoting, so /opt/50% becomes /opt/50%% without quotes. A path
    // /opt/a $b is first quoted as "/opt/a \$b", and the string escaping then doubles the
    // backslash: "/opt/a \\$b". A reader undoes the two layers in reverse.
    for (char c : quotedArgument(program)) {
        value += c;
        if (c == '%')
            value += '%'; // a literal percent sign, not a field code
    }
    return escapedString(value);
}

XdgAutostartLoginItem::XdgAutostartLoginItem(std::string executable, std::filesystem::path directory)
    : m_executable(std::move(executable)), m_directory(std::move(directory)) {}

LoginItem::Status XdgAutostartLoginItem::status() const {
    std::error_code error;
    // The error_code overload does not throw, so a missing file or an unreadable directory ends
    // here as not registered.
    if (!std::filesystem::is_regular_file(entryPath(), error))
        return Status::notRegistered;
    std::ifstream in(entryPath());
    if (!in)
        return Status::notRegistered;
    return switchedOff(in) ? Status::notRegistered : Status::enabled;
}

void XdgAutostartLoginItem::registerItem() {
    // The new text carries neither off switch, so registering over an entry the user had switched
    // off enables it again.
    const std::string entry = "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Skyvane\n"
                              "Exec=" +
                              execValue(m_executable) +
                              "\n"
                              "Terminal=false\n";
    try {
        // The directory may not exist yet on a fresh account, so it is made before the write.
        createPrivateDirectories(m_directory);
        writeFileAtomically(entryPath(), entry, true);
    } catch (const StorageError& e) {
        throw LoginItemError(e.what());
    }
}

void XdgAutostartLoginItem::unregisterItem() {
    std::error_code error;
    // Removing a missing file sets no error, so unregistering twice succeeds.
    std::filesystem::remove(entryPath(), error);
    if (error && error != std::errc::no_such_file_or_directory)
        throw LoginItemError("Could not remove “" + std::string(kFileName) +
                             "”: " + std::strerror(error.value()) + ".");
}

} // namespace skyvane
