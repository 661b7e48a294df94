/*
 * Runs the plugin's side of the socket on Qt's event loop. Once connected it registers, and from
 * then on incoming frames and a repeating timer both lead to render(), which turns the current
 * snapshot into a face, the face into a cached message, and sends that message when it differs
 * from the key's last one. Three maps share the key's context as their index: the chosen creator,
 * the last text sent and the drawn images. Key presses and inspector requests re-read the state
 * before they answer. After the connection ends, m_ended stops both the timer path and the frame
 * path.
 */
#include "SkyvaneDeck/DeckController.h"

#include "SkyvaneDeck/AppLauncher.h"

#include <QUrl>
#include <iostream>
#include <nlohmann/json.hpp>

namespace skyvane {

namespace {

constexpr const char* kDisconnectLine =
    "Stream Deck disconnected. The companion will restart with Stream Deck.";

// A missing member and one of another type both give "", which the callers treat as not set.
std::string stringMember(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string chosenCreator(const nlohmann::json& payload) {
    const auto settings = payload.find("settings");
    return settings != payload.end() && settings->is_object() ? stringMember(*settings, "creatorID")
                                                              : std::string();
}

} // namespace

// Members are initialised in the order they are declared: m_options is filled before its paths are
// used, and m_avatars is built from `now` before m_now moves out of it.
DeckController::DeckController(DeckOptions options, std::shared_ptr<const HTTPTransport> transport,
                               NowFunction now, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_renderer(m_options.assets),
      m_state(m_options.stateFile), m_avatars(std::move(transport), now), m_now(std::move(now)) {
    m_timer.setInterval(kPassMs);
    connect(&m_timer, &QTimer::timeout, this, &DeckController::pass);
    // A host that accepts the connection but never answers the handshake must not hold the companion.
    m_connectTimer.setSingleShot(true);
    m_connectTimer.setInterval(m_options.connectTimeoutMs);
    connect(&m_connectTimer, &QTimer::timeout, this, &DeckController::connectionEnded);
    // Without this the single shot would end a working connection after connectTimeoutMs.
    connect(&m_socket, &QWebSocket::connected, &m_connectTimer, &QTimer::stop);
    connect(&m_socket, &QWebSocket::connected, this, &DeckController::registerPlugin);
    connect(&m_socket, &QWebSocket::disconnected, this, &DeckController::connectionEnded);
    connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            &DeckController::connectionEnded);
    connect(&m_socket, &QWebSocket::textMessageReceived, this,
            [this](const QString& text) { frame(text.toUtf8()); });
    connect(&m_socket, &QWebSocket::binaryMessageReceived, this, &DeckController::frame);
}

// The socket is destroyed after this body, and a connected one says so as it goes: that must not
// reach a controller whose timers are already gone.
DeckController::~DeckController() {
    m_socket.disconnect(this);
}

void DeckController::run() {
    m_connectTimer.start();
    m_socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_options.port)));
}

void DeckController::registerPlugin() {
    // Registration goes out before the first pass, so it precedes any image on the socket. That
    // pass loads the state at once instead of one interval later.
    send({{"event", m_options.registerEvent}, {"uuid", m_options.uuid}});
    pass();
    m_timer.start();
}

// Every way the connection ends (a failed first connection included) ends the companion.
void DeckController::connectionEnded() {
    if (m_ended)
        return;
    // Set before the socket is closed or aborted, since either can signal a disconnect or an error
    // and come back here; finished() is therefore emitted once.
    m_ended = true;
    std::cout << kDisconnectLine << std::endl;
    m_timer.stop();
    m_connectTimer.stop();
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        m_socket.close(QWebSocketProtocol::CloseCodeNormal);
    else
        m_socket.abort(); // no handshake to close
    emit finished();
}

void DeckController::frame(const QByteArray& bytes) {
    if (m_ended)
        return;
    // With exceptions off, bad JSON comes back as a discarded value and ends the connection. Valid
    // JSON that is not an object, such as "[1]", is merely ignored.
    const auto message = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (message.is_discarded()) {
        connectionEnded();
        return;
    }
    if (message.is_object())
        receive(message);
}

void DeckController::send(const nlohmann::json& message) {
    std::string text;
    try {
        text = message.dump();
    } catch (const nlohmann::json::exception&) {
        return; // not expressible as UTF-8 JSON: dropped
    }
    m_socket.sendTextMessage(QString::fromStdString(text));
}

void DeckController::receive(const nlohmann::json& message) {
    const auto event = message.find("event");
    const auto context = message.find("context");
    if (event == message.end() || !event->is_string() || context == message.end() || !context->is_string())
        return;
    const auto payloadIt = message.find("payload");
    const nlohmann::json payload =
        payloadIt != message.end() && payloadIt->is_object() ? *payloadIt : nlohmann::json::object();
    const std::string name = event->get<std::string>();
    const std::string key = context->get<std::string>();

    if (name == "willAppear" || name == "didReceiveSettings") {
        const std::string id = chosenCreator(payload);
        // An empty id is stored too, so a key with no creator chosen is still drawn on each pass,
        // as CHOOSE or OPEN APP.
        m_contexts[key] = id;
        // Forgetting the last text forces a send even when the image is the same as before,
        // because the host has just shown the key or changed its settings. The drawn images stay,
        // so an unchanged face is not drawn again.
        m_lastImages.erase(key);
        m_state.read();
        render(key, id);
    } else if (name == "willDisappear") {
        // Removing the context takes the key out of later passes; the other two maps would
        // otherwise keep its image texts.
        m_contexts.erase(key);
        m_lastImages.erase(key);
        m_keyImages.erase(key);
    } else if (name == "keyDown") {
        keyDown(key);
    } else if (name == "propertyInspectorDidAppear" || name == "sendToPlugin") {
        inspector(key, payload);
    }
}

void DeckController::pass() {
    if (m_ended)
        return;
    m_state.read();
    ++m_tick;
    const auto keys = m_contexts; // as it stands at the start of the pass
    for (const auto& [context, id] : keys)
        render(context, id);
}

void DeckController::render(const std::string& context, const std::string& id) {
    const KeyFace face = describeKey(m_state.current(), id, m_now());
    const QImage* avatar = nullptr;
    if (face.avatarURL) {
        m_avatars.request(*face.avatarURL);
        avatar = m_avatars.picture(*face.avatarURL);
    }
    const QString& message = imageMessage(context, face, avatar);
    auto& last = m_lastImages[context];
    // An empty message means the image could not be serialised: the key keeps what it shows. A key
    // that is not live has one message, so later passes stop here until its face or picture
    // changes.
    if (message.isEmpty() || last == message)
        return;
    last = message;
    m_socket.sendTextMessage(message);
    send({{"event", "setTitle"}, {"context", context}, {"payload", {{"title", ""}, {"target", 0}}}});
}

// A key's images are drawn and serialised once per change of what it shows, then reused phase by
// phase: a live key is re-sent every pass, so this keeps 32 live keys nearly free.
const QString& DeckController::imageMessage(const std::string& context, const KeyFace& face,
                                            const QImage* avatar) {
    KeyImages& cached = m_keyImages[context];
    const bool withAvatar = avatar != nullptr;
    // The picture can arrive some passes after its link is known, while the face stays equal.
    // Comparing withAvatar as well replaces the images drawn with the fallback. A new entry starts
    // with empty texts, so no phase of the old face survives.
    if (cached.messages.empty() || !(cached.face == face) || cached.withAvatar != withAvatar)
        cached =
            KeyImages{face, withAvatar, std::vector<QString>(face.live ? m_renderer.frames().size() : 1)};
    // All live keys share m_tick and so pulse in step: with four frames, tick 6 gives phase 2, and
    // a full cycle takes two seconds. A key that is not live has size 1 and stays at phase 0. The
    // size is never 0, as frames() is never empty.
    const auto phase = static_cast<int>(m_tick % static_cast<long long>(cached.messages.size()));
    QString& message = cached.messages[static_cast<size_t>(phase)];
    if (message.isEmpty()) {
        const QByteArray png =
            m_renderer.render(QString::fromStdString(face.name), QString::fromStdString(face.platform),
                              QString::fromStdString(face.label), face.live, phase, avatar);
        const std::string url = "data:image/png;base64," + png.toBase64().toStdString();
        const nlohmann::json setImage = {
            {"event", "setImage"}, {"context", context}, {"payload", {{"image", url}, {"target", 0}}}};
        try {
            message = QString::fromStdString(setImage.dump());
        } catch (const nlohmann::json::exception&) {
            // not expressible as UTF-8 JSON: nothing to send
        }
    }
    return message;
}

void DeckController::keyDown(const std::string& context) {
    m_state.read();
    const auto chosen = m_contexts.find(context);
    // The entry points into the snapshot held by m_state, so it must not be used after another
    // read().
    const CreatorSnapshot* entry =
        chosen == m_contexts.end() ? nullptr : findEntry(m_state.current(), chosen->second);
    // The alert covers an unknown key, no chosen creator, a removed creator and an unreadable
    // state. A stale snapshot still opens its link, as freshness is not checked here.
    if (!entry) {
        send({{"event", "showAlert"}, {"context", context}});
        return;
    }
    // A link that keyPressLink refuses sends nothing, not even an alert.
    if (const auto link = keyPressLink(*entry))
        send({{"event", "openUrl"}, {"payload", {{"url", *link}}}});
}

void DeckController::inspector(const std::string& context, const nlohmann::json& payload) {
    // The reply below follows whether or not the app was launched. An inspector that has just
    // appeared normally carries no command and only gets the list.
    if (stringMember(payload, "command") == "openApp")
        AppLauncher::launch();
    m_state.read();
    nlohmann::json creators = nlohmann::json::array();
    for (const InspectorCreator& creator : inspectorCreators(m_state.current()))
        creators.push_back({{"id", creator.id}, {"name", creator.name}});
    send({{"event", "sendToPropertyInspector"},
          {"action", kAction},
          {"context", context},
          {"payload", {{"creators", creators}, {"appAvailable", isFresh(m_state.current(), m_now())}}}});
}

} // namespace skyvane
