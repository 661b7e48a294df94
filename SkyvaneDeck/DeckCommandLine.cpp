/*
 * Turns the argument list, a port text and one environment variable into usable values; input that
 * does not fit yields an empty optional or a default. The preview at the end needs neither socket
 * nor state file: it hands fixed names and one label to KeyRenderer and writes the resulting PNG.
 */
#include "SkyvaneDeck/DeckCommandLine.h"

#include "SkyvaneCore/store/AtomicFile.h"
#include "SkyvaneDeck/KeyRenderer.h"

#include <QByteArray>
#include <QtGlobal>
#include <algorithm>
#include <exception>

namespace skyvane {

std::optional<std::string> DeckCommandLine::value(std::string_view flag) const {
    const auto it = std::find(arguments.begin(), arguments.end(), flag);
    // The next argument is taken even when it looks like a flag itself: "--a --b" gives "--b" for
    // "--a".
    if (it == arguments.end() || std::next(it) == arguments.end())
        return std::nullopt;
    return *std::next(it);
}

std::filesystem::path DeckCommandLine::assetsFolder() const {
    const std::filesystem::path program =
        arguments.empty() ? std::filesystem::path() : std::filesystem::path(arguments.front());
    // With an error code, a path that cannot be made absolute does not throw; "deck/app" is then
    // used as given and yields "deck/Assets".
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(program, error);
    if (error)
        absolute = program;
    return absolute.parent_path() / "Assets";
}

std::optional<std::uint16_t> parsePort(std::string_view text) {
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Checking after each digit keeps value at 655359 or less (65535 * 10 + 9), so text of any
        // length cannot overflow it.
        if (value > 65535)
            return std::nullopt;
    }
    if (value == 0)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

int connectTimeoutMs() {
    const QByteArray text = qgetenv("SKYVANE_DECK_CONNECT_TIMEOUT_MS");
    bool ok = false;
    const int value = text.toInt(&ok);
    // Only ever shortens the wait: a bad or larger value keeps the default.
    return ok && value > 0 && value < kConnectTimeoutMs ? value : kConnectTimeoutMs;
}

void renderPreview(const std::filesystem::path& assets, const std::optional<std::string>& stateWord,
                   const std::filesystem::path& path) {
    const std::string word = stateWord.value_or("live");
    // OPEN APP is the label a real key shows when the state is missing or stale.
    const QString label =
        word == "unavailable" ? QStringLiteral("OPEN APP") : QString::fromStdString(word).toUpper();
    const QByteArray png = KeyRenderer(assets).render(QStringLiteral("Creator"), QStringLiteral("Twitch"),
                                                      label, word == "live", 1, nullptr);
    std::error_code error;
    std::filesystem::path target = std::filesystem::absolute(path, error);
    if (error)
        return;
    try {
        writeFileAtomically(target, std::string_view(png.constData(), static_cast<size_t>(png.size())),
                            false);
    } catch (const std::exception&) {
        // The preview is a developer's aid: a failed write prints nothing and still exits 0.
    }
}

} // namespace skyvane
