/*
 * Drives FreedesktopNotificationCenter over the session bus against a test notification server and
 * checks both directions: what a posted alert looks like on arrival, and which signals from the
 * bus reach the delegate. Requests answer asynchronously, so the fixture's helpers wait for the
 * callback before a test reads the server's recorded calls. Signals have no completion to wait
 * for. Tests that expect a signal to be ignored therefore send a later one that counts, and check
 * that it is the only one that got through. The last test needs no server, since it uses a bus
 * address that does not exist.
 */
#include "FreedesktopNotificationCenter.h"

#include "BusTestSupport.h"
#include "TestNotificationServer.h"

#include <QDBusMessage>
#include <gtest/gtest.h>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// Records what the center hands its delegate.
class RecordingDelegate : public NotificationCenterDelegate {
public:
    PresentationOptions willPresent(const NotificationRequest&) override { return options; }
    void didReceive(const NotificationResponse& response, std::function<void()> completion) override {
        responses.push_back(response);
        completion();
    }
    // With both on, a plain post carries no suppress-sound hint; the sound test overrides this for
    // each case.
    PresentationOptions options{.banner = true, .sound = true};
    std::vector<NotificationResponse> responses;
};

// The identifier decides replacement: posting it again while its alert is open replaces that
// alert. The click test reads url and platform back from the delegate.
NotificationRequest alert(const QString& identifier, const QString& body = QStringLiteral("Finals")) {
    return {identifier,
            {QStringLiteral("Mira is live"), body,
             QVariantMap{{QStringLiteral("url"), QStringLiteral("https://www.twitch.tv/mira")},
                         {QStringLiteral("platform"), QStringLiteral("twitch")}}}};
}

class FreedesktopNotificationCenterTest : public ::testing::Test {
protected:
    // Runs before the first fixture object is built, so ensureApp() has been called by the time
    // the members below open the bus.
    static void SetUpTestSuite() { ensureApp(); }
    void SetUp() override { center.setDelegate(&delegate); }

    // Posts the alert and waits for its completion; the error text, if any.
    std::optional<QString> post(const NotificationRequest& request) {
        // A separate flag is needed because an empty error means success and could not be told
        // from "no answer yet".
        bool done = false;
        std::optional<QString> error;
        center.add(request, [&](std::optional<QString> e) {
            error = std::move(e);
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return error;
    }
    bool authorised() {
        // Stays empty until the callback runs, which keeps a refusal apart from a missing answer.
        // A timeout fails the test and reads as not authorised.
        std::optional<bool> granted;
        center.requestAuthorization([&](bool g) { granted = g; });
        EXPECT_TRUE(waitUntil([&] { return granted.has_value(); }));
        return granted.value_or(false);
    }
    // The number of the latest recorded call, so at least one alert must have been posted.
    uint lastId() { return server->calls().back().id; }

    // Declaration order matters: server and delegate are built before the center and destroyed
    // after it. The pointer lets a test take the server off the bus midway.
    std::unique_ptr<TestNotificationServer> server = std::make_unique<TestNotificationServer>();
    RecordingDelegate delegate;
    FreedesktopNotificationCenter center{QDBusConnection::sessionBus()};
};

// The same center must give both answers, so a grant remembered from the first request would fail
// here.
TEST_F(FreedesktopNotificationCenterTest, AuthorisedExactlyWhileAServerAnswers) {
    EXPECT_TRUE(authorised());
    server.reset();
    EXPECT_FALSE(authorised());
}

TEST_F(FreedesktopNotificationCenterTest, DeliversTheAlertWithADefaultAction) {
    EXPECT_EQ(post(alert(QStringLiteral("A-1"))), std::nullopt);
    const auto calls = server->calls();
    ASSERT_EQ(calls.size(), 1u);
    const auto& n = calls[0];
    EXPECT_EQ(n.appName, "Skyvane");
    EXPECT_EQ(n.appIcon, "com.mossgateapplications.skyvane"); // the installed icon, by its theme name
    EXPECT_EQ(n.replacesId, 0u);
    EXPECT_EQ(n.summary, "Mira is live");
    EXPECT_EQ(n.body, "Finals");
    // Actions travel as a flat list of key and label pairs, so one action takes two entries. The
    // assertion also guards the index below.
    ASSERT_GE(n.actions.size(), 2);
    EXPECT_EQ(n.actions[0], "default");
    EXPECT_EQ(n.hints.value(QStringLiteral("desktop-entry")).toString(), "com.mossgateapplications.skyvane");
    EXPECT_FALSE(n.hints.contains(QStringLiteral("suppress-sound")));
    // -1 leaves the time on screen to the server.
    EXPECT_EQ(n.expireTimeout, -1);
}

// The body is escaped only for a server that announces body-markup. Escaping for a plain server
// would put a literal &lt;b&gt; on screen, and not escaping for a markup server would turn <b>
// into bold.
TEST_F(FreedesktopNotificationCenterTest, BodyShowsAsPlainTextWhateverTheServerReads) {
    const struct {
        QStringList capabilities;
        QString body;
        QString sent;
    } cases[] = {
        {{"body"}, "<b>Finals</b> & more", "<b>Finals</b> & more"},
        {{"body", "body-markup"}, "<b>Finals</b> & more", "&lt;b&gt;Finals&lt;/b&gt; &amp; more"},
        {{"body", "body-markup", "body-hyperlinks"},
         "<a href=\"https://x.example\">go</a>",
         "&lt;a href=&quot;https://x.example&quot;&gt;go&lt;/a&gt;"},
        {{"body", "body-markup"}, "Cards night", "Cards night"},
    };
    for (const auto& c : cases) {
        // The capabilities change under a living center, so a list kept from the first post and
        // never refreshed would fail the second case.
        server->object().setCapabilities(c.capabilities);
        EXPECT_EQ(post(alert(QStringLiteral("B-") + c.body, c.body)), std::nullopt);
        EXPECT_EQ(server->calls().back().body, c.sent) << c.body.toStdString();
    }
}

// Sound needs the consent of both content and delegate. A missing hint reads as false, so the
// first case also passes when no hint is sent at all.
TEST_F(FreedesktopNotificationCenterTest, SoundFollowsTheContentAndTheDelegate) {
    const struct {
        bool contentSound;
        bool delegateSound;
        bool suppressed;
    } cases[] = {{true, true, false}, {false, true, true}, {true, false, true}};
    for (const auto& c : cases) {
        auto request = alert(QStringLiteral("S"));
        request.content.sound = c.contentSound;
        delegate.options.sound = c.delegateSound;
        EXPECT_EQ(post(request), std::nullopt);
        EXPECT_EQ(server->calls().back().hints.value(QStringLiteral("suppress-sound")).toBool(),
                  c.suppressed);
    }
}

// A second post of C-live carries the first one's number in replacesId, while 0 asks for a new
// alert. Once the alert has closed, its number must not be used again.
TEST_F(FreedesktopNotificationCenterTest, SameIdentifierReplacesUntilTheAlertCloses) {
    post(alert(QStringLiteral("C-live")));
    const uint first = lastId();
    post(alert(QStringLiteral("C-live")));
    EXPECT_EQ(server->calls().back().replacesId, first);
    post(alert(QStringLiteral("D-live")));
    EXPECT_EQ(server->calls().back().replacesId, 0u);

    // The close is a signal without an answer. Messages from one sender arrive in order, so the
    // reply to the D-live post below proves that the close came in before it.
    server->closed(first);
    post(alert(QStringLiteral("D-live"))); // let the close arrive first
    post(alert(QStringLiteral("C-live")));
    EXPECT_EQ(server->calls().back().replacesId, 0u);
}

TEST_F(FreedesktopNotificationCenterTest, AClickHandsTheAlertToTheDelegate) {
    post(alert(QStringLiteral("E-1")));
    const uint id = lastId();
    server->invoke(id, QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return delegate.responses.size() == 1; }));
    const auto& response = delegate.responses[0];
    EXPECT_EQ(response.actionIdentifier, "default");
    EXPECT_EQ(response.request.identifier, "E-1");
    EXPECT_EQ(response.request.content.userInfo.value(QStringLiteral("url")).toString(),
              "https://www.twitch.tv/mira");
    EXPECT_EQ(response.request.content.userInfo.value(QStringLiteral("platform")).toString(), "twitch");

    // Any action counts; the alert stays clickable until it closes.
    server->invoke(id, QStringLiteral("other"));
    ASSERT_TRUE(waitUntil([&] { return delegate.responses.size() == 2; }));
    EXPECT_EQ(delegate.responses[1].actionIdentifier, "other");
}

TEST_F(FreedesktopNotificationCenterTest, IgnoresClicksOnOtherAlertsAndFromOtherSenders) {
    post(alert(QStringLiteral("F-1")));
    const uint mine = lastId();
    post(alert(QStringLiteral("F-2")));
    const uint closed = lastId();
    server->closed(closed);

    server->invoke(mine + 100); // another application's alert
    server->invoke(closed);
    {
        BusPeer impostor(QStringLiteral("impostor"));
        QDBusMessage forged = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        // Path, interface, member and alert number are all right; only the sender differs, so
        // nothing but a check of the sender can reject this.
        forged << mine << QStringLiteral("default");
        impostor.sendRouted(forged);
    }
    server->invoke(mine); // arrives after all of the above
    ASSERT_TRUE(waitUntil([&] { return !delegate.responses.empty(); }));
    // Gives a wrongly accepted click the chance to show up before the count is taken.
    drainPostedEvents();
    ASSERT_EQ(delegate.responses.size(), 1u);
    EXPECT_EQ(delegate.responses[0].request.identifier, "F-1");
}

TEST_F(FreedesktopNotificationCenterTest, ANewServerForgetsTheOldServersAlerts) {
    post(alert(QStringLiteral("G-1")));
    const uint old = lastId();
    // Destroyed before the next one is built; a plain assignment would construct the second server
    // while the first still held the bus name.
    server.reset();
    server = std::make_unique<TestNotificationServer>(QStringLiteral("second-server"));
    {
        // Another application's alert takes the new server's first number, the one G-1 had.
        BusPeer other(QStringLiteral("other-app"));
        QDBusMessage notify = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        notify << QStringLiteral("Other") << 0u << QString() << QStringLiteral("Hi") << QString()
               << QStringList{} << QVariantMap{} << -1;
        ASSERT_EQ(other.connection().call(notify).type(), QDBusMessage::ReplyMessage);
    }
    // The premise of the test: the number G-1 had now belongs to another application's alert.
    // Sending it as replacesId would overwrite that alert.
    ASSERT_EQ(lastId(), old);
    post(alert(QStringLiteral("G-1")));
    EXPECT_EQ(server->calls().back().replacesId, 0u);
    const uint fresh = lastId();

    // This click belongs to the other application's alert, so only the one on the fresh number may
    // count.
    server->invoke(old);
    server->invoke(fresh);
    ASSERT_TRUE(waitUntil([&] { return !delegate.responses.empty(); }));
    drainPostedEvents();
    ASSERT_EQ(delegate.responses.size(), 1u);
}

// An error from the server is passed on in its own words; with no server to answer, the center
// supplies a fixed text.
TEST_F(FreedesktopNotificationCenterTest, FailuresHaveTheirText) {
    server->object().failNotifyWith(QStringLiteral("Do not disturb is on."));
    EXPECT_EQ(post(alert(QStringLiteral("I-1"))), QStringLiteral("Do not disturb is on."));
    server.reset();
    EXPECT_EQ(post(alert(QStringLiteral("I-1"))),
              QStringLiteral("No notification service is running on your desktop."));
}

// Stands outside the fixture, whose center uses the real session bus, and so has to call
// ensureApp() itself.
TEST(FreedesktopNotificationCenterNoBus, FailsWithItsTextWithoutABus) {
    ensureApp();
    FreedesktopNotificationCenter center(QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nowhere")));
    std::optional<bool> granted;
    // The outer optional tells whether the completion ran, the inner one holds its error. A
    // wrongly reported success would thus end the wait and fail the comparison below.
    std::optional<std::optional<QString>> error;
    center.requestAuthorization([&](bool g) { granted = g; });
    center.add(alert(QStringLiteral("J-1")), [&](std::optional<QString> e) { error = e; });
    ASSERT_TRUE(waitUntil([&] { return granted && error; }));
    EXPECT_FALSE(*granted);
    EXPECT_EQ(*error, QStringLiteral("No notification service is running on your desktop."));
}

} // namespace
