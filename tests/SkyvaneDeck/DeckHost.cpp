/*
 * Plays the Stream Deck side of the connection: it listens on a loopback port, and either a
 * companion process launched by start or startWith or a controller inside the test connects to it.
 * Signal handlers append each text frame to m_received, and the wait methods poll that state
 * through waitUntil. Frames are never removed or reordered, so a test can keep the current size as
 * a mark and later search from that index.
 */
#include "tests/SkyvaneDeck/DeckHost.h"

#include "tests/SkyvaneDeck/DeckTestSupport.h"

#include <QHostAddress>

namespace skyvane::test {

QString deckExecutable() {
    // The macro has to expand to a string literal, because the path is formed by joining adjacent
    // literals.
    return QStringLiteral(SKYVANE_DECK_PACKAGE_DIR "/SkyvaneDeck");
}

DeckHost::DeckHost()
    : m_server(QStringLiteral("deck-host"), QWebSocketServer::NonSecureMode),
      m_environment(QProcessEnvironment::systemEnvironment()) {
    ensureGuiApp();
    // Port 0 lets the system choose a free port, so several hosts can exist at once; port()
    // reports the choice.
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QWebSocketServer::newConnection, [this] {
        // A new connection replaces the previous one. The server is also the socket's Qt parent,
        // but m_client is declared after m_server and so is destroyed first, which avoids a double
        // delete.
        m_client.reset(m_server.nextPendingConnection());
        QObject::connect(m_client.get(), &QWebSocket::textMessageReceived, [this](const QString& text) {
            const auto bytes = text.toUtf8();
            // With exceptions off, a bad frame gives a discarded value and is kept as its raw
            // text.
            auto parsed = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
            m_received.push_back(parsed.is_discarded() ? nlohmann::json(text.toStdString()) : parsed);
        });
    });
    m_environment.remove(QStringLiteral("QT_QPA_PLATFORM")); // the companion picks offscreen itself
}

DeckHost::~DeckHost() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void DeckHost::start() {
    startWith({QStringLiteral("-port"), QString::number(port()), QStringLiteral("-pluginUUID"),
               QLatin1String(kPluginUUID), QStringLiteral("-registerEvent"), QLatin1String(kRegisterEvent),
               QStringLiteral("-info"),
               QStringLiteral(R"({"application":{"platform":"linux","version":"6.4"}})")});
}

void DeckHost::startWith(const QStringList& arguments) {
    m_process.setProcessEnvironment(m_environment);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setProgram(deckExecutable());
    m_process.setArguments(arguments);
    // Connected before the process starts, so that early output is not missed.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                     [this] { m_stdout += m_process.readAllStandardOutput(); });
    m_process.start();
}

bool DeckHost::waitForConnection(int timeoutMs) {
    return waitUntil([this] { return m_client != nullptr; }, timeoutMs);
}

// Without a companion connected these do nothing, so a failed start fails its test, not the program.
void DeckHost::send(const nlohmann::json& message) {
    sendText(QString::fromStdString(message.dump()));
}
void DeckHost::sendText(const QString& text) {
    if (m_client)
        m_client->sendTextMessage(text);
}
void DeckHost::sendBinary(const QByteArray& bytes) {
    if (m_client)
        m_client->sendBinaryMessage(bytes);
}
void DeckHost::closeConnection() {
    if (m_client)
        m_client->close();
}

std::optional<nlohmann::json> DeckHost::waitFor(const std::function<bool(const nlohmann::json&)>& match,
                                                size_t from, int timeoutMs) {
    std::optional<nlohmann::json> found;
    waitUntil(
        [&] {
            // Each poll rescans from the same index, so a frame that arrived before the call
            // matches at once.
            for (size_t i = from; i < m_received.size() && !found; ++i)
                if (match(m_received[i]))
                    found = m_received[i];
            return found.has_value();
        },
        timeoutMs);
    return found;
}

std::vector<nlohmann::json> DeckHost::events(const std::string& event, size_t from) const {
    std::vector<nlohmann::json> out;
    for (size_t i = from; i < m_received.size(); ++i)
        if (m_received[i].is_object() && m_received[i].value("event", "") == event)
            out.push_back(m_received[i]);
    return out;
}

int DeckHost::waitForExit(int timeoutMs) {
    if (!waitUntil([this] { return m_process.state() == QProcess::NotRunning; }, timeoutMs))
        return -1;
    // Output may still be unread when the process is seen to have ended, so the rest is drained
    // here.
    m_stdout += m_process.readAllStandardOutput();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QString DeckHost::standardOutput() {
    return QString::fromUtf8(m_stdout);
}

} // namespace skyvane::test
