/*
 * Runs the packaged property inspector page in a real web engine against the running companion.
 * SetUp() writes a state file with two creators, starts the companion with it and opens a
 * WebSocket server for the page. open() then loads the page, has it register with that server and
 * passes the companion's creator list on to it. What the page sends gathers in m_fromPage, where
 * the tests look for saved settings and commands, while evaluate() reads and operates the page
 * through JavaScript. Nearly every step finishes later in the event loop, so the tests wait for
 * conditions rather than fixed times.
 */
#include "SkyvaneCore/store/TrackingStore.h"
#include "tests/SkyvaneDeck/DeckHost.h"
#include "tests/SkyvaneDeck/DeckTestSupport.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <gtest/gtest.h>
#include <unistd.h>

namespace skyvane {
namespace {

using nlohmann::json;

const std::string kAnn = "0A1B2C3D-0000-4000-8000-000000000001";
const std::string kBob = "0A1B2C3D-0000-4000-8000-000000000002";
// Bob's name. Inserted into the page as HTML, it would start an image load that fails, and the
// handler would change the title; the first test therefore checks the title as well as the
// option's text.
const std::string kMarkup = "<img src=x onerror=document.title='owned'>";

void prepareWebEngine() {
    // The settings below take effect only when made before the application object and the web
    // engine start, so nothing is left to do once an application exists.
    if (QCoreApplication::instance())
        return;
    if (::geteuid() == 0) // Chromium's sandbox refuses to run as root
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-networking --no-first-run");
    // Qt WebEngine needs shared OpenGL contexts, and Qt reads this attribute while the application
    // is being constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    test::ensureGuiApp();
}

// The host's side of the property inspector: a second WebSocket server the page connects to;
// the host relays between the page and the real companion, as Stream Deck does.
class InspectorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { prepareWebEngine(); } // before any fixture member exists

    void SetUp() override {
        Snapshot s;
        s.generatedAt = systemNow();
        s.creators.push_back(
            test::entry(kAnn, Platform::twitch, "ann", "Ann", LiveState::live, s.generatedAt));
        s.creators.push_back(
            test::entry(kBob, Platform::kick, "bob", kMarkup, LiveState::offline, s.generatedAt));
        // The snapshot is on disk and its path is in the environment before start(), because a
        // process gets its environment when it is launched.
        m_store.exportSnapshot(s);
        m_deck.environment().insert("SKYVANE_STATE_FILE",
                                    QString::fromStdString(m_store.stateFile().string()));
        m_deck.start();
        ASSERT_TRUE(m_deck.waitForConnection());

        // Port 0 lets the system pick a free port, so runs side by side do not collide; open()
        // hands the chosen number to the page.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QWebSocketServer::newConnection, [this] {
            // The fixture takes the socket over from the server. A later connection would delete
            // this one and take its place.
            m_page.reset(m_server.nextPendingConnection());
            QObject::connect(m_page.get(), &QWebSocket::textMessageReceived, [this](const QString& text) {
                m_fromPage.push_back(json::parse(text.toStdString()));
            });
        });
    }

    // Turns runJavaScript, which answers later through a callback, into a plain call: the event
    // loop runs until the callback has stored the value. A script that gives no answer within 10
    // seconds fails the test.
    QVariant evaluate(const QString& script) {
        QVariant result;
        bool done = false;
        m_view.runJavaScript(script, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        EXPECT_TRUE(test::waitUntil([&] { return done; }, 10000)) << script.toStdString();
        return result;
    }

    // Loads the page, connects it as the host would and relays the companion's creator list.
    void open(const json& settings) {
        bool loaded = false;
        const QObject scope; // ends the connection with this call
        // A failed load leaves the flag false, so the wait below runs out and the assertion ends
        // open().
        QObject::connect(&m_view, &QWebEnginePage::loadFinished, &scope, [&](bool ok) { loaded = ok; });
        m_view.load(QUrl::fromLocalFile(SKYVANE_DECK_PACKAGE_DIR "/PropertyInspector/index.html"));
        ASSERT_TRUE(test::waitUntil([&] { return loaded; }, 30000));
        const json actionInfo = {{"action", "com.mossgateapplications.skyvane.creator"},
                                 {"context", "key1"},
                                 {"device", "D1"},
                                 {"payload", {{"settings", settings}}}};
        // The page takes the action info as JSON text. The inner dump() makes that text and the
        // outer one quotes and escapes it as a JavaScript string: {"context":"key1"} becomes
        // "{\"context\":\"key1\"}".
        evaluate(
            QString("connectElgatoStreamDeckSocket(%1, 'PI-UUID', 'registerPropertyInspector', '{}', %2)")
                .arg(m_server.serverPort())
                .arg(QString::fromStdString(json(actionInfo.dump()).dump())));
        // Registration has to be the page's first message. Its arrival also means that m_page is
        // set, which the relay below relies on.
        ASSERT_TRUE(test::waitUntil([&] { return !m_fromPage.empty(); }, 10000));
        EXPECT_EQ(m_fromPage.front(), json({{"event", "registerPropertyInspector"}, {"uuid", "PI-UUID"}}));

        // Counted before the event is sent, so an answer that comes at once still lies behind the
        // mark.
        const size_t mark = m_deck.received().size();
        m_deck.send({{"event", "propertyInspectorDidAppear"},
                     {"action", "com.mossgateapplications.skyvane.creator"},
                     {"context", "key1"},
                     {"device", "D1"}});
        const auto list = m_deck.waitFor(
            [](const json& m) { return m.value("event", "") == "sendToPropertyInspector"; }, mark);
        ASSERT_TRUE(list);
        m_page->sendTextMessage(QString::fromStdString(list->dump()));
        // The page handles the list in its own time, so its options are polled until the list has
        // been filled in.
        ASSERT_TRUE(test::waitUntil(
            [&] { return evaluate("document.getElementById('creator').options.length").toInt() >= 2; }));
    }

    std::vector<json> fromPage(const std::string& event) {
        std::vector<json> out;
        for (const json& m : m_fromPage)
            if (m.value("event", "") == event)
                out.push_back(m);
        return out;
    }

    // Members are destroyed from the bottom up: the page before the profile it uses, the socket
    // before the server that is its QObject parent, and the temporary folder last.
    test::TempDir m_dir;
    TrackingStore m_store{m_dir.path() / "data"};
    test::DeckHost m_deck;
    QWebSocketServer m_server{"inspector-host", QWebSocketServer::NonSecureMode};
    std::unique_ptr<QWebSocket> m_page;
    std::vector<json> m_fromPage;
    QWebEngineProfile m_profile;
    QWebEnginePage m_view{&m_profile};
};

TEST_F(InspectorTest, ListsTheCreatorsAndSavesOnlyTheUsersChoice) {
    open(json::object());
    const QVariantList options =
        evaluate("Array.from(document.getElementById('creator').options).map(o => [o.value, o.text])")
            .toList();
    // Two creators and, in front of them, an entry with an empty value that stands for no choice.
    ASSERT_EQ(options.size(), 3);
    EXPECT_EQ(options[0].toList()[0].toString(), "");
    EXPECT_EQ(options[1].toList(), (QVariantList{QString::fromStdString(kAnn), "Ann \u00B7 Twitch"}));
    EXPECT_EQ(options[2].toList(),
              (QVariantList{QString::fromStdString(kBob), QString::fromStdString(kMarkup + " \u00B7 Kick")}));
    EXPECT_EQ(evaluate("document.title").toString(), "Creator Live Status") << "names are shown as text";
    EXPECT_EQ(evaluate("document.getElementById('status').textContent").toString(), "Skyvane is running.");
    EXPECT_TRUE(fromPage("setSettings").empty()) << "nothing is saved before the user chooses";

    // Setting a value from a script raises no change event, so the event a user's choice would
    // cause is dispatched by hand.
    evaluate(QString("const s = document.getElementById('creator'); s.value = '%1'; s.dispatchEvent(new "
                     "Event('change'));")
                 .arg(QString::fromStdString(kBob)));
    ASSERT_TRUE(test::waitUntil([&] { return !fromPage("setSettings").empty(); }));
    // The context is the id the page registered with, not the key's "key1" from the action info.
    EXPECT_EQ(fromPage("setSettings").front(),
              json({{"event", "setSettings"}, {"context", "PI-UUID"}, {"payload", {{"creatorID", kBob}}}}));

    evaluate("document.getElementById('open-app').click()");
    ASSERT_TRUE(test::waitUntil([&] { return !fromPage("sendToPlugin").empty(); }));
    EXPECT_EQ(fromPage("sendToPlugin").front(), json({{"event", "sendToPlugin"},
                                                      {"action", "com.mossgateapplications.skyvane.creator"},
                                                      {"context", "PI-UUID"},
                                                      {"payload", {{"command", "openApp"}}}}));
}

TEST_F(InspectorTest, KeepsAnEarlierChoiceSelectedWithoutSavingIt) {
    // The settings passed in name Ann, so she must be selected once the list is there, and showing
    // her must not count as a new choice.
    open({{"creatorID", kAnn}});
    EXPECT_EQ(evaluate("document.getElementById('creator').value").toString(), QString::fromStdString(kAnn));
    EXPECT_TRUE(fromPage("setSettings").empty());
}

TEST_F(InspectorTest, SettingsFromTheHostRedrawTheList) {
    open(json::object());
    // Sends the page what the host sends when a key's settings change while its inspector is open.
    const auto settingsArrive = [&](const std::string& id) {
        m_page->sendTextMessage(
            QString::fromStdString(json({{"event", "didReceiveSettings"},
                                         {"action", "com.mossgateapplications.skyvane.creator"},
                                         {"context", "key1"},
                                         {"device", "D1"},
                                         {"payload", {{"settings", {{"creatorID", id}}}}}})
                                       .dump()));
    };
    const auto selected = [&] {
        return evaluate("document.getElementById('creator').value").toString().toStdString();
    };

    settingsArrive(kBob);
    EXPECT_TRUE(test::waitUntil([&] { return selected() == kBob; }));
    const std::string gone = "0A1B2C3D-0000-4000-8000-0000000000FF";
    settingsArrive(gone);
    // An id that is not in the list is still selected under its own value, so the stored choice is
    // not silently replaced by another creator.
    ASSERT_TRUE(test::waitUntil([&] { return selected() == gone; }));
    EXPECT_EQ(evaluate("document.getElementById('creator').selectedOptions[0].text").toString(),
              "Not in your watchlist");
    // Ann, Bob and the entry for the missing creator make three; the empty entry does not appear
    // beside them.
    EXPECT_EQ(evaluate("document.getElementById('creator').options.length").toInt(), 3) << "the list is kept";
    EXPECT_TRUE(fromPage("setSettings").empty()) << "settings from the host are not sent back";
}

} // namespace
} // namespace skyvane
