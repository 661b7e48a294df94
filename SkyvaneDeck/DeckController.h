#pragma once

#include "SkyvaneCore/base/Time.h"
#include "SkyvaneCore/http/HTTPTransport.h"
#include "SkyvaneDeck/AvatarCache.h"
#include "SkyvaneDeck/DeckCommandLine.h"
#include "SkyvaneDeck/KeyFace.h"
#include "SkyvaneDeck/KeyRenderer.h"
#include "SkyvaneDeck/StateFileReader.h"

#include <QObject>
#include <QTimer>
#include <QWebSocket>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace skyvane {

struct DeckOptions {
    std::uint16_t port = 0;
    std::string uuid;
    std::string registerEvent;
    std::filesystem::path assets;
    std::filesystem::path stateFile;
    int connectTimeoutMs = kConnectTimeoutMs;
};

// The Stream Deck plugin client: registers on ws://127.0.0.1:<port>, follows the state file
// every half second, draws each visible key and sends its image only when it changed, and
// answers key presses and the property inspector. GUI thread only.
class DeckController : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kAction = "com.mossgateapplications.skyvane.creator";
    static constexpr int kPassMs = 500;

    DeckController(DeckOptions options, std::shared_ptr<const HTTPTransport> transport, NowFunction now,
                   QObject* parent = nullptr);
    ~DeckController() override;

    // Connects and registers; finished() follows when the connection ends or fails.
    void run();

signals:
    void finished();

private:
    struct KeyImages {
        KeyFace face;
        bool withAvatar = false;
        std::vector<QString>
            messages; // the "setImage" text per pulse phase (one when not live), built on demand
    };

    void registerPlugin();
    void connectionEnded();
    void frame(const QByteArray& bytes);
    void receive(const nlohmann::json& message);
    void send(const nlohmann::json& message);
    void pass();
    void render(const std::string& context, const std::string& id);
    const QString& imageMessage(const std::string& context, const KeyFace& face, const QImage* avatar);
    void keyDown(const std::string& context);
    void inspector(const std::string& context, const nlohmann::json& payload);

    DeckOptions m_options;
    QWebSocket m_socket;
    QTimer m_timer;
    QTimer m_connectTimer;
    KeyRenderer m_renderer;
    StateFileReader m_state;
    AvatarCache m_avatars;
    NowFunction m_now;
    std::map<std::string, std::string> m_contexts;
    std::map<std::string, QString> m_lastImages; // the "setImage" text last sent per key
    std::map<std::string, KeyImages> m_keyImages;
    long long m_tick = 0;
    bool m_ended = false;
};

} // namespace skyvane
