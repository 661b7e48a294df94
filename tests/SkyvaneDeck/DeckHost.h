#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QWebSocket>
#include <QWebSocketServer>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

namespace skyvane::test {

// A Stream Deck host for tests: a WebSocket server on 127.0.0.1 that starts the real SkyvaneDeck
// of the built package with the host's arguments and records every frame the companion sends.
class DeckHost {
public:
    static constexpr const char* kPluginUUID = "0F5C3B1E9D2A4E6B8C7D1A2B3C4D5E6F";
    static constexpr const char* kRegisterEvent = "registerPlugin";

    DeckHost();
    ~DeckHost();

    quint16 port() const { return m_server.serverPort(); }
    QProcessEnvironment& environment() { return m_environment; }

    // Starts the companion with "-port", "-pluginUUID", "-registerEvent" and an ignored "-info".
    void start();
    // Starts the companion with exactly these arguments.
    void startWith(const QStringList& arguments);
    bool waitForConnection(int timeoutMs = 10000);

    void send(const nlohmann::json& message);
    void sendText(const QString& text);
    void sendBinary(const QByteArray& bytes);
    void closeConnection();

    // Frames received so far, parsed (a frame that is not JSON is recorded as a string).
    const std::vector<nlohmann::json>& received() const { return m_received; }
    // The first frame at index >= from that matches; waits up to timeoutMs for it.
    std::optional<nlohmann::json> waitFor(const std::function<bool(const nlohmann::json&)>& match,
                                          size_t from = 0, int timeoutMs = 5000);
    // Frames at index >= from with this event.
    std::vector<nlohmann::json> events(const std::string& event, size_t from = 0) const;

    // Waits for the companion to end; its exit status, or -1 when it did not end or crashed.
    int waitForExit(int timeoutMs = 10000);
    QString standardOutput();
    long long processId() const { return m_process.processId(); }

private:
    QWebSocketServer m_server;
    std::unique_ptr<QWebSocket> m_client;
    QProcess m_process;
    QProcessEnvironment m_environment;
    QByteArray m_stdout;
    std::vector<nlohmann::json> m_received;
};

// The package's companion executable.
QString deckExecutable();

} // namespace skyvane::test
