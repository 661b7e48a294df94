/*
 * Runs the packaged companion as a real process against a loopback host and checks its frames,
 * exit status and printed output. The fixture directs the companion to a temporary state file
 * through environment variables, which have to be set before the process starts. Most drawing and
 * key tests write a state, wait for the first frame, then send events and wait for the replies.
 * Where older frames could match too, a test first notes the number of frames received and
 * searches only from there.
 */
#include "tests/SkyvaneDeck/DeckHost.h"

#include "SkyvaneCore/store/TrackingStore.h"
#include "tests/SkyvaneDeck/DeckTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace skyvane {
namespace {

using nlohmann::json;

const std::string kAnn = "0A1B2C3D-0000-4000-8000-000000000001"; // Twitch, live, odd-looking stream link
const std::string kBob = "0A1B2C3D-0000-4000-8000-000000000002"; // Kick user name, offline, no stream link
const std::string kEve = "0A1B2C3D-0000-4000-8000-000000000003"; // Twitch, live, stream link on another host
const std::string kCid = "0A1B2C3D-0000-4000-8000-000000000004"; // YouTube, live, avatar over http
// The capital letters in the host and the escapes %2F and %41 reveal any rewriting: a normalised
// address would have "www" or a plain "A" and no longer compare equal.
const std::string kAnnStream = "https://WWW.twitch.tv/Ann?ref=%2Fdeck&x=%41";

QImage imageOf(const json& setImage) {
    const std::string url = setImage["payload"]["image"].get<std::string>();
    const std::string prefix = "data:image/png;base64,";
    EXPECT_TRUE(url.starts_with(prefix));
    // A stray character makes the decoding fail instead of being skipped, so damaged base64 is
    // caught by the signature check below.
    const QByteArray png = QByteArray::fromBase64(QByteArray::fromStdString(url.substr(prefix.size())),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    // The hex escape ends before P, which is not a hex digit, so this is the byte 0x89 followed by
    // "PNG".
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    return QImage::fromData(png, "png");
}

auto eventFor(const std::string& event, const std::string& context) {
    // Both names are captured by copy, so the predicate can be kept. Frames recorded as plain
    // strings are ruled out first, since value() throws on anything but an object.
    return [=](const json& m) {
        return m.is_object() && m.value("event", "") == event && m.value("context", "") == context;
    };
}

// Without a creator the settings stay an empty object, which stands for a key that has no creator
// chosen yet.
json appear(const std::string& context, const std::optional<std::string>& creator) {
    json settings = json::object();
    if (creator)
        settings["creatorID"] = *creator;
    return {{"event", "willAppear"},
            {"action", "com.mossgateapplications.skyvane.creator"},
            {"context", context},
            {"device", "D1"},
            {"payload", {{"settings", settings}, {"coordinates", {{"column", 0}, {"row", 0}}}}}};
}

class DeckHostTest : public ::testing::Test {
protected:
    DeckHostTest() {
        m_host.environment().insert("SKYVANE_STATE_FILE",
                                    QString::fromStdString(m_store.stateFile().string()));
        // Both data paths lead into the temporary directory, so a desktop entry installed on the
        // machine running the tests is not found there. "xdg" is filled by the test that launches
        // the application; "none" is never created.
        m_host.environment().insert("XDG_DATA_HOME", QString::fromStdString((m_dir.path() / "xdg").string()));
        m_host.environment().insert("XDG_DATA_DIRS",
                                    QString::fromStdString((m_dir.path() / "none").string()));
    }

    // The age moves only generatedAt back; the entries are still built with the current time. With
    // 120, the snapshot is two minutes old while its creators look freshly observed.
    void writeState(double ageSeconds = 0) {
        const TimePoint now = systemNow();
        Snapshot s;
        s.generatedAt = addSeconds(now, -ageSeconds);
        s.creators.push_back(test::entry(kAnn, Platform::twitch, "ann", "Ann", LiveState::live, now));
        s.creators.back().observation.streamURL = kAnnStream;
        s.creators.push_back(test::entry(kBob, Platform::kick, "bob", "Bob", LiveState::offline, now));
        s.creators.push_back(test::entry(kEve, Platform::twitch, "eve", "Eve", LiveState::live, now));
        s.creators.back().observation.streamURL = "https://evil.example/eve";
        s.creators.push_back(
            test::entry(kCid, Platform::youtube, "UCabcdefghijklmnopqrstuv", "Cid", LiveState::live, now));
        // The avatar address leads to the loopback server, so an attempted download would show up
        // in its requests.
        s.creators.back().observation.avatarURL = m_avatarServer.url("/cid.png");
        m_store.exportSnapshot(s);
    }

    // A failed ASSERT returns only from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    void startConnected() {
        m_host.start();
        ASSERT_TRUE(m_host.waitForConnection());
        // The first frame of any kind is enough. It also guarantees that received().front() exists
        // afterwards.
        ASSERT_TRUE(m_host.waitFor([](const json&) { return true; }));
    }

    // The order matters: the store needs the directory's path, and the host, declared last, is
    // destroyed first, so a running companion is killed before its files are removed.
    test::TempDir m_dir;
    TrackingStore m_store{m_dir.path() / "data"};
    test::LoopbackHttpServer m_avatarServer{[](const auto&) { return test::LoopbackHttpServer::Response{}; }};
    test::DeckHost m_host;
};

TEST_F(DeckHostTest, RegistersThenDrawsKeysAndResendsOnlyLiveOnes) {
    writeState();
    ASSERT_NO_FATAL_FAILURE(startConnected());
    EXPECT_EQ(m_host.received().front(),
              json({{"event", "registerPlugin"}, {"uuid", test::DeckHost::kPluginUUID}}));

    m_host.send(appear("live", kAnn));
    const auto first = m_host.waitFor(eventFor("setImage", "live"));
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["payload"]["target"], 0);
    EXPECT_EQ(imageOf(*first).size(), QSize(144, 144));
    const auto title = m_host.waitFor(eventFor("setTitle", "live"));
    ASSERT_TRUE(title);
    EXPECT_EQ(
        *title,
        json({{"event", "setTitle"}, {"context", "live"}, {"payload", {{"title", ""}, {"target", 0}}}}));
    // The search starts at index 0 again, but the first image cannot match itself because the
    // picture has to differ.
    const auto pulse = m_host.waitFor([&](const json& m) {
        return eventFor("setImage", "live")(m) && m["payload"]["image"] != (*first)["payload"]["image"];
    });
    ASSERT_TRUE(pulse) << "a live key changes with its pulse";
    EXPECT_EQ(imageOf(*pulse).size(), QSize(144, 144));

    m_host.send(appear("offline", kBob));
    m_host.send(appear("http-avatar", kCid));
    ASSERT_TRUE(m_host.waitFor(eventFor("setImage", "offline")));
    const size_t mark = m_host.received().size();
    // Three keys are showing, so one pass sends at most three images and two passes at most six.
    // Eight frames therefore reach into a third pass, and an offline key that was being resent
    // would be among them.
    ASSERT_TRUE(
        test::waitUntil([&] { return m_host.events("setImage", mark).size() >= 8; })); // two passes or more
    for (const json& m : m_host.events("setImage", mark))
        EXPECT_NE(m["context"], "offline") << "an unchanged key is sent once";
    EXPECT_TRUE(m_avatarServer.requests().empty()) << "an http avatar is never downloaded";

    m_host.send(appear("offline", kBob)); // appearing again sends the image again
    // The loop above found no offline image after the mark, so one found from there belongs to the
    // second appearance.
    EXPECT_TRUE(m_host.waitFor(eventFor("setImage", "offline"), mark));
}

TEST_F(DeckHostTest, KeyPressOpensTheSafeLinkExactlyOrShowsAnAlert) {
    writeState(120); // stale state still opens links
    ASSERT_NO_FATAL_FAILURE(startConnected());
    for (const auto& [context, id] : {std::pair{"ann", kAnn}, {"bob", kBob}, {"eve", kEve}})
        m_host.send(appear(context, id));
    m_host.send(appear("none", std::nullopt));

    const size_t mark = m_host.received().size();
    // "none" appeared without a creator and "stranger" never appeared at all; both must be
    // answered with an alert.
    for (const char* context : {"ann", "eve", "bob", "none", "stranger"})
        m_host.send({{"event", "keyDown"}, {"context", context}, {"payload", json::object()}});
    // This context is pressed last, so once its alert is in, the earlier presses have had their
    // turn and the complete lists can be compared without further waiting.
    ASSERT_TRUE(m_host.waitFor(eventFor("showAlert", "stranger"), mark));
    EXPECT_EQ(m_host.events("openUrl", mark),
              (std::vector<json>{{{"event", "openUrl"}, {"payload", {{"url", kAnnStream}}}},
                                 {{"event", "openUrl"}, {"payload", {{"url", "https://kick.com/"}}}}}));
    EXPECT_EQ(m_host.events("showAlert", mark),
              (std::vector<json>{{{"event", "showAlert"}, {"context", "none"}},
                                 {{"event", "showAlert"}, {"context", "stranger"}}}));
}

TEST_F(DeckHostTest, InspectorGetsTheCreatorListAndOpenAppLaunchesTheDesktopEntry) {
    // A desktop session's platform choice, which the launched application must still see.
    m_host.environment().insert("QT_QPA_PLATFORM", "xcb");
    writeState();
    ASSERT_NO_FATAL_FAILURE(startConnected());
    // appAvailable follows the age of the state, not the presence of a desktop entry: it is true
    // here with no entry installed, and false below with the entry in place but a state 120
    // seconds old.
    const json expected = {{"event", "sendToPropertyInspector"},
                           {"action", "com.mossgateapplications.skyvane.creator"},
                           {"context", "pi"},
                           {"payload",
                            {{"appAvailable", true},
                             {"creators",
                              {{{"id", kAnn}, {"name", "Ann \u00B7 Twitch"}},
                               {{"id", kBob}, {"name", "Bob \u00B7 Kick"}},
                               {{"id", kEve}, {"name", "Eve \u00B7 Twitch"}},
                               {{"id", kCid}, {"name", "Cid \u00B7 YouTube"}}}}}}};
    m_host.send({{"event", "sendToPlugin"}, {"context", "pi"}, {"payload", {{"command", "openApp"}}}});
    const auto reply = m_host.waitFor(eventFor("sendToPropertyInspector", "pi"));
    ASSERT_TRUE(reply) << "the reply comes even when the app is not installed";
    EXPECT_EQ(*reply, expected);

    const auto marker = m_dir.path() / "launched";
    const auto script = m_dir.path() / "launch.sh";
    // The script writes to a ".part" file and renames it at the end, so the marker appears only
    // with its full contents. The temporary stream closes at the end of the statement, which
    // leaves the script complete on disk before it is run.
    std::ofstream(script) << "#!/bin/sh\nenv > '" << marker.string() << ".part' && mv '" << marker.string()
                          << ".part' '" << marker.string() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    std::filesystem::create_directories(m_dir.path() / "xdg" / "applications");
    // The entry goes under the XDG_DATA_HOME set by the fixture, and only after the first openApp,
    // which therefore had nothing to launch.
    std::ofstream(m_dir.path() / "xdg" / "applications" / "com.mossgateapplications.skyvane.desktop")
        << "[Desktop Entry]\nType=Application\nName=Skyvane\nExec=" << script.string() << " %U\n";

    writeState(120);
    // The first reply has the same event and context, so the search for the second must begin
    // after it.
    const size_t mark = m_host.received().size();
    m_host.send(
        {{"event", "propertyInspectorDidAppear"}, {"context", "pi"}, {"payload", {{"command", "openApp"}}}});
    const auto stale = m_host.waitFor(eventFor("sendToPropertyInspector", "pi"), mark);
    ASSERT_TRUE(stale);
    EXPECT_EQ((*stale)["payload"]["appAvailable"], false);
    // The launch runs on its own after the reply, so the marker is waited for separately.
    ASSERT_TRUE(test::waitUntil([&] { return std::filesystem::exists(marker); }, 10000));
    std::ifstream launched(marker);
    // Every matching line is collected, so a second or different platform value fails the
    // comparison too.
    std::vector<std::string> platformLines;
    for (std::string line; std::getline(launched, line);)
        if (line.starts_with("QT_QPA_PLATFORM="))
            platformLines.push_back(line);
    EXPECT_EQ(platformLines, std::vector<std::string>{"QT_QPA_PLATFORM=xcb"})
        << "the application gets the environment the companion was given";
}

TEST_F(DeckHostTest, DataFramesCountAsTextAndMalformedMessagesAreIgnored) {
    writeState();
    ASSERT_NO_FATAL_FAILURE(startConnected());
    // These three are valid JSON of the wrong shape: an array, an event without a context and an
    // event that is a number. Text that is not JSON at all ends the companion instead, as the next
    // test shows.
    m_host.sendText("[1, 2]");
    m_host.sendText(R"({"event": "willAppear"})");
    m_host.sendText(R"({"event": 5, "context": "x"})");
    // Nothing is expected back for the frames above; an image for this one shows that the
    // companion survived them and reads a binary frame like text.
    m_host.sendBinary(QByteArray::fromStdString(appear("binary", kBob).dump()));
    EXPECT_TRUE(m_host.waitFor(eventFor("setImage", "binary")));
}

TEST_F(DeckHostTest, EndsWithStatusZeroAndTheLineWhenTheConnectionEnds) {
    // A process that has ended cannot serve the next case, so each pass creates its own host.
    for (const bool garbage : {false, true}) {
        SCOPED_TRACE(garbage ? "a frame that is not JSON" : "the host closes");
        test::DeckHost host;
        host.start();
        ASSERT_TRUE(host.waitForConnection());
        if (garbage)
            host.sendText("this is not json");
        else
            host.closeConnection();
        EXPECT_EQ(host.waitForExit(), 0);
        EXPECT_EQ(host.standardOutput(),
                  "Stream Deck disconnected. The companion will restart with Stream Deck.\n");
    }
}

TEST_F(DeckHostTest, RunsOffscreenWhateverPlatformItInherits) {
    writeState();
    for (const char* platform : {"xcb", "wayland", "no-such-platform"}) {
        SCOPED_TRACE(platform);
        test::DeckHost host;
        // A new host copies the system environment and not the fixture's, so the state file has to
        // be named again.
        host.environment().insert("SKYVANE_STATE_FILE", QString::fromStdString(m_store.stateFile().string()));
        host.environment().insert("QT_QPA_PLATFORM", platform);
        // With both display variables gone, neither xcb nor wayland has a display to connect to,
        // so a drawn key means the inherited platform was not used.
        host.environment().remove("DISPLAY");
        host.environment().remove("WAYLAND_DISPLAY");
        host.start();
        ASSERT_TRUE(host.waitForConnection());
        host.send(appear("k", kBob));
        const auto image = host.waitFor(eventFor("setImage", "k"));
        ASSERT_TRUE(image);
        EXPECT_EQ(imageOf(*image).size(), QSize(144, 144));
        host.closeConnection();
        EXPECT_EQ(host.waitForExit(), 0);
        EXPECT_EQ(host.standardOutput(),
                  "Stream Deck disconnected. The companion will restart with Stream Deck.\n");

        const QString preview =
            QString::fromStdString((m_dir.path() / (std::string(platform) + ".png")).string());
        test::DeckHost previewHost;
        // The preview process gets the same platform value and the same missing displays, so it
        // has to choose offscreen drawing as well.
        previewHost.environment() = host.environment();
        previewHost.startWith({"--render-preview", preview});
        EXPECT_EQ(previewHost.waitForExit(), 0);
        // An absent or unreadable file loads as a null image of size 0 by 0, so the size check
        // covers a failed write too.
        EXPECT_EQ(QImage(preview).size(), QSize(144, 144));
    }
}

TEST_F(DeckHostTest, AHostThatNeverAnswersTheHandshakeIsADisconnect) {
    // The TCP connection is accepted, but no WebSocket upgrade reply is ever sent, so only the
    // companion's own timeout can end the attempt.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    std::vector<std::unique_ptr<QTcpSocket>> accepted; // held open, never answered
    // The sockets are children of the listener as well, but the vector is declared after it and so
    // is destroyed first, while the parent still exists.
    QObject::connect(&silent, &QTcpServer::newConnection, &silent,
                     [&] { accepted.emplace_back(silent.nextPendingConnection()); });
    // 200 ms lies well inside the 10000 ms that waitForExit allows.
    m_host.environment().insert("SKYVANE_DECK_CONNECT_TIMEOUT_MS", "200");
    m_host.startWith(
        {"-port", QString::number(silent.serverPort()), "-pluginUUID", "U", "-registerEvent", "r"});
    EXPECT_EQ(m_host.waitForExit(), 0);
    EXPECT_EQ(accepted.size(), 1u) << "the companion reached the listener";
    EXPECT_EQ(m_host.standardOutput(),
              "Stream Deck disconnected. The companion will restart with Stream Deck.\n");
}

TEST_F(DeckHostTest, NoHostListeningIsADisconnect) {
    quint16 closedPort = 0;
    {
        // The probe takes a free port and gives it up at the end of this block, leaving a port
        // number with the probe no longer listening on it.
        test::DeckHost probe;
        closedPort = probe.port();
    }
    m_host.startWith({"-port", QString::number(closedPort), "-pluginUUID", "U", "-registerEvent", "r"});
    EXPECT_EQ(m_host.waitForExit(), 0);
    EXPECT_EQ(m_host.standardOutput(),
              "Stream Deck disconnected. The companion will restart with Stream Deck.\n");
}

TEST_F(DeckHostTest, WithoutValidPluginArgumentsItAsksToBeLaunchedByStreamDeck) {
    // The cases cover missing options, ports outside 1 to 65535, and an option that comes last
    // with no value. The final one shows that --render-preview without a path does not start a
    // preview, even beside an otherwise incomplete set of plugin options.
    const QStringList cases[] = {
        {},
        {"-port", "28196"},
        {"-port", "28196", "-pluginUUID", "U"},
        {"-port", "0", "-pluginUUID", "U", "-registerEvent", "r"},
        {"-port", "70000", "-pluginUUID", "U", "-registerEvent", "r"},
        {"-port", "-5", "-pluginUUID", "U", "-registerEvent", "r"},
        {"-pluginUUID", "U", "-registerEvent", "r", "-port"},
        {"-pluginUUID", "U", "-registerEvent", "r", "--render-preview"},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        test::DeckHost host;
        host.startWith(args);
        EXPECT_EQ(host.waitForExit(), 0);
        EXPECT_EQ(host.standardOutput(), "Launch this companion through Stream Deck.\n");
    }
}

TEST_F(DeckHostTest, PreviewWritesAKeyImage) {
    struct Case {
        QStringList extra;
        bool live;
    };
    // With no --state the key is drawn live. The value is case-sensitive: "LIVE" is not recognised
    // as live and must give a key without the red border.
    const Case cases[] = {{{}, true},
                          {{"--state", "live"}, true},
                          {{"--state", "LIVE"}, false},
                          {{"--state", "unavailable"}, false},
                          {{"--state", "offline"}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra.join(' ').toStdString());
        const QString path = QString::fromStdString((m_dir.path() / "preview.png").string());
        // The path is shared by all cases, so a picture left by the previous one could hide a
        // failed write.
        QFile::remove(path);
        test::DeckHost host;
        // The preview takes precedence over the plugin options: the incomplete "-port 1" must not
        // lead to the launch message, hence the check for empty output.
        host.startWith(QStringList{"--render-preview", path, "-port", "1"} + c.extra);
        EXPECT_EQ(host.waitForExit(), 0);
        EXPECT_EQ(host.standardOutput(), "");
        const QImage key(path);
        ASSERT_EQ(key.size(), QSize(144, 144));
        // This pixel is near the left edge, halfway down the 144-pixel key. Red above 150 with
        // green below 100 counts as the live border; the other states must miss at least one of
        // the two limits.
        const QRgb border = key.pixel(3, 72);
        EXPECT_EQ(qRed(border) > 150 && qGreen(border) < 100, c.live);
    }
    test::DeckHost host;
    host.startWith(
        {"--render-preview", QString::fromStdString((m_dir.path() / "no" / "such" / "k.png").string())});
    // A preview that cannot be written still ends with status 0 and prints nothing, so only the
    // file system shows the outcome. The missing parent folders must not be created either.
    EXPECT_EQ(host.waitForExit(), 0);
    EXPECT_EQ(host.standardOutput(), "");
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "no"));
}

} // namespace
} // namespace skyvane
