/*
 * Drives FreedesktopNotificationCenter against a TestNotificationServer on the session bus, and
 * DeliveredAlerts against files in a temporary directory. In the bus tests a call is started, the
 * event loop runs until its completion, and server->calls() shows what arrived; invoke() and
 * closed() send signals back, and clicks end in RecordingDelegate. Where some clicks must be
 * ignored, a valid one is sent last, waited for, and the responses are counted only after a drain.
 * The DeliveredAlerts tests need no event loop, and two of them run on a clock that the test moves
 * by hand.
 */
#include "SkyvaneApp/Desktop/FreedesktopNotificationCenter.h"

#include "tests/SkyvaneApp/Desktop/BusTestSupport.h"
#include "tests/SkyvaneApp/Desktop/TestNotificationServer.h"
#include "tests/support/TempDir.h"

#include <QDBusMessage>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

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
    // A test may change these between posts; the next alert follows the new values.
    PresentationOptions options{.banner = true, .sound = true};
    std::vector<NotificationResponse> responses;
};

NotificationRequest alert(const QString& identifier, const QString& body = QStringLiteral("Finals")) {
    return {identifier,
            {QStringLiteral("Mira is live"), body,
             QVariantMap{{QStringLiteral("url"), QStringLiteral("https://www.twitch.tv/mira")},
                         {QStringLiteral("platform"), QStringLiteral("twitch")}}}};
}

class FreedesktopNotificationCenterTest : public ::testing::Test {
protected:
    // The fixture's members use the session bus as soon as they are constructed, which is before
    // SetUp runs, so the application object has to exist by the time the suite starts.
    static void SetUpTestSuite() { ensureApp(); }
    void SetUp() override { center.setDelegate(&delegate); }

    // Posts the alert and waits for its completion; the error text, if any.
    std::optional<QString> post(const NotificationRequest& request) {
        // Kept apart from error, because a successful post leaves error empty and would look like
        // one that has not finished.
        bool done = false;
        std::optional<QString> error;
        center.add(request, [&](std::optional<QString> e) {
            error = std::move(e);
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return error;
    }
    Authorization ask() {
        std::optional<Authorization> answer;
        center.requestAuthorization([&](Authorization a) { answer = a; });
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
        // After a timeout the failure is already recorded; the default value only spares the test
        // from reading an empty optional.
        return answer.value_or(Authorization{});
    }
    bool authorised() { return ask().outcome == Authorization::Outcome::granted; }
    // The number the server gave the latest alert; at least one must have reached it.
    uint lastId() { return server->calls().back().id; }

    // The order of these three matters. The server is up before the center is built, and members
    // are destroyed in reverse, so the center goes first, while its delegate and the server still
    // exist.
    std::unique_ptr<TestNotificationServer> server = std::make_unique<TestNotificationServer>();
    RecordingDelegate delegate;
    FreedesktopNotificationCenter center{QDBusConnection::sessionBus()};
};

// The same center is asked twice, so a grant may not be remembered once the server has left the
// bus.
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
    // 0 asks the server for a new alert; any other number names the alert to replace.
    EXPECT_EQ(n.replacesId, 0u);
    EXPECT_EQ(n.summary, "Mira is live");
    EXPECT_EQ(n.body, "Finals");
    // Actions are a flat list of key and label pairs, so one action takes two entries with its key
    // first.
    ASSERT_GE(n.actions.size(), 2);
    EXPECT_EQ(n.actions[0], "default");
    EXPECT_EQ(n.appIcon, "com.mossgateapplications.skyvane"); // the icon the install puts in hicolor
    EXPECT_EQ(n.hints.value(QStringLiteral("desktop-entry")).toString(), "com.mossgateapplications.skyvane");
    EXPECT_EQ(n.hints.value(QStringLiteral("sound-name")).toString(), "message-new-instant");
    EXPECT_FALSE(n.hints.contains(QStringLiteral("suppress-sound")));
    // -1 leaves it to the server how long the alert shows.
    EXPECT_EQ(n.expireTimeout, -1);
}

// Only a server that lists body-markup parses the body, so only there are the special characters
// escaped: "<b>" goes out as "&lt;b&gt;" and shows as typed. Escaping for a plain server would put
// the entities themselves on screen. The capabilities change on one running server, so the center
// has to notice them between alerts.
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
        server->object().setCapabilities(c.capabilities);
        EXPECT_EQ(post(alert(QStringLiteral("B-") + c.body, c.body)), std::nullopt);
        EXPECT_EQ(server->calls().back().body, c.sent) << c.body.toStdString();
    }
}

// The alert sounds only if both the content and the delegate allow it; either one alone silences
// it. The two hints exclude each other: sound-name is sent exactly when suppress-sound is not set.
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
        const QVariantMap hints = server->calls().back().hints;
        EXPECT_EQ(hints.value(QStringLiteral("suppress-sound")).toBool(), c.suppressed);
        EXPECT_EQ(hints.contains(QStringLiteral("sound-name")), !c.suppressed);
    }
}

// An identifier is tied to the server's number while its alert is open. The second C-live
// therefore names the first one's number, D-live starts at 0, and after the close C-live starts at
// 0 again, since its old number no longer stands for an open alert.
TEST_F(FreedesktopNotificationCenterTest, SameIdentifierReplacesUntilTheAlertCloses) {
    post(alert(QStringLiteral("C-live")));
    const uint first = lastId();
    post(alert(QStringLiteral("C-live")));
    EXPECT_EQ(server->calls().back().replacesId, first);
    post(alert(QStringLiteral("D-live")));
    EXPECT_EQ(server->calls().back().replacesId, 0u);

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

// Four clicks are sent and one may count: a number this center never got, an alert already closed,
// a signal from the wrong sender, and last the real one.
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
        // Same path, interface, member and number as a real click. Only the sending connection
        // differs, so the sender is all the center can tell it by.
        QDBusMessage forged = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        forged << mine << QStringLiteral("default");
        impostor.sendRouted(forged);
    }
    server->invoke(mine); // arrives after all of the above
    ASSERT_TRUE(waitUntil([&] { return !delegate.responses.empty(); }));
    // Lets a response that was wrongly queued still show up before the count.
    drainPostedEvents();
    ASSERT_EQ(delegate.responses.size(), 1u);
    EXPECT_EQ(delegate.responses[0].request.identifier, "F-1");
}

// Numbers mean something only together with the server that gave them. The new server counts from
// the start again, so a remembered number would make G-1 replace another application's alert, and
// a click on that alert would open G-1.
TEST_F(FreedesktopNotificationCenterTest, ANewServerForgetsTheOldServersAlerts) {
    post(alert(QStringLiteral("G-1")));
    const uint old = lastId();
    server.reset();
    server = std::make_unique<TestNotificationServer>(QStringLiteral("second-server"));
    {
        // Another application's alert takes the new server's first number, the one G-1 had.
        BusPeer other(QStringLiteral("other-app"));
        QDBusMessage notify = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        // The C++ types decide the D-Bus signature: 0u goes as an unsigned integer and -1 as a
        // signed one, as Notify expects, so a plain 0 would not match.
        notify << QStringLiteral("Other") << 0u << QString() << QStringLiteral("Hi") << QString()
               << QStringList{} << QVariantMap{} << -1;
        ASSERT_EQ(other.connection().call(notify).type(), QDBusMessage::ReplyMessage);
    }
    // The test's premise: without the same number on both servers, the checks below would prove
    // nothing.
    ASSERT_EQ(lastId(), old);
    post(alert(QStringLiteral("G-1")));
    EXPECT_EQ(server->calls().back().replacesId, 0u);
    const uint fresh = lastId();

    // The other application's alert is clicked first and must give no response, so the one counted
    // below belongs to fresh.
    server->invoke(old);
    server->invoke(fresh);
    ASSERT_TRUE(waitUntil([&] { return !delegate.responses.empty(); }));
    drainPostedEvents();
    ASSERT_EQ(delegate.responses.size(), 1u);
}

// An error from the server is passed on in the server's own words; when no server owns the name,
// the center supplies its own text.
TEST_F(FreedesktopNotificationCenterTest, FailuresHaveTheirText) {
    server->object().failNotifyWith(QStringLiteral("Do not disturb is on."));
    EXPECT_EQ(post(alert(QStringLiteral("I-1"))), QStringLiteral("Do not disturb is on."));
    server.reset();
    EXPECT_EQ(post(alert(QStringLiteral("I-1"))),
              QStringLiteral("No notification service is running on your desktop."));
}

TEST(FreedesktopNotificationCenterNoBus, FailsWithItsTextWithoutABus) {
    ensureApp();
    // The connection fails at once and stays disconnected. Both calls must still complete, with an
    // error, rather than leave their callers waiting.
    FreedesktopNotificationCenter center(QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nowhere")));
    std::optional<Authorization> answer;
    // Two layers: the outer one tells whether the completion has run, the inner one is the error
    // it brought, if any.
    std::optional<std::optional<QString>> error;
    center.requestAuthorization([&](Authorization a) { answer = a; });
    center.add(alert(QStringLiteral("J-1")), [&](std::optional<QString> e) { error = e; });
    ASSERT_TRUE(waitUntil([&] { return answer && error; }));
    EXPECT_EQ(answer->outcome, Authorization::Outcome::failed);
    EXPECT_EQ(answer->failure, QStringLiteral("No notification service is running on your desktop."));
    EXPECT_EQ(*error, QStringLiteral("No notification service is running on your desktop."));
}

} // namespace

namespace {

// A center whose calls give up after a short while, over the same private bus.
std::unique_ptr<FreedesktopNotificationCenter> quickCenter(const std::filesystem::path& file = {}) {
    // 300 ms lets a stalled call run out well within waitUntil's ten seconds. Without a file
    // argument the path is empty.
    return std::make_unique<FreedesktopNotificationCenter>(
        QDBusConnection::sessionBus(),
        FreedesktopNotificationCenter::Options{
            .callTimeoutMs = 300, .deliveredFile = file, .now = {}, .imagePath = {}});
}

} // namespace

// Being refused and being broken are told apart by the error's name. AccessDenied gives denied
// with no text, any other error here gives failed with the server's text, and a missing server
// gives failed with the center's own text. The first row's nullopt makes the server answer
// normally.
TEST_F(FreedesktopNotificationCenterTest, AuthorizationHasThreeOutcomes) {
    using O = Authorization::Outcome;
    const struct {
        const char* what;
        std::optional<std::pair<QString, QString>> failure;
        O outcome;
        QString text;
    } cases[] = {
        {"answers", std::nullopt, O::granted, {}},
        {"refuses this application",
         std::pair<QString, QString>{"org.freedesktop.DBus.Error.AccessDenied", "No."},
         O::denied,
         {}},
        {"breaks", std::pair<QString, QString>{"org.example.Broken", "The server is broken."}, O::failed,
         "The server is broken."},
    };
    for (const auto& c : cases) {
        server->object().failServerInformationWith(c.failure);
        const Authorization answer = ask();
        EXPECT_EQ(answer.outcome, c.outcome) << c.what;
        EXPECT_EQ(answer.failure, c.text) << c.what;
    }
    server.reset();
    const Authorization none = ask();
    EXPECT_EQ(none.outcome, O::failed);
    EXPECT_EQ(none.failure, "No notification service is running on your desktop.");
}

TEST_F(FreedesktopNotificationCenterTest, AStalledServerCostsEachCallABoundedWaitAndAlertsDoNotQueue) {
    // Hides the fixture's center, which was made without the short time limit.
    auto center = quickCenter();
    server->object().stall(true);
    std::optional<Authorization> answer;
    center->requestAuthorization([&](Authorization a) { answer = a; });
    std::vector<std::optional<QString>> outcomes;
    for (const char* id : {"K-1", "K-2", "K-3"})
        center->add(alert(id), [&](std::optional<QString> e) { outcomes.push_back(e); });
    // All three reach the server while it answers none of them.
    ASSERT_TRUE(waitUntil([&] { return server->calls().size() == 3; }));
    // Each call ends by its own time limit, since the server has answered none of them yet.
    ASSERT_TRUE(waitUntil([&] { return answer && outcomes.size() == 3; }));
    EXPECT_EQ(answer->outcome, Authorization::Outcome::failed);
    EXPECT_EQ(answer->failure, "The desktop\u2019s notification service did not answer.");
    for (const auto& e : outcomes)
        EXPECT_EQ(e, QStringLiteral("The desktop\u2019s notification service did not answer."));
    // The held replies are let go only now, after the calls they belong to have timed out.
    server->object().answerStalled();
}

// One alert stays open and one is closed before the first center goes. A second center on the same
// file must open the first and ignore the second, so closing an alert has to remove it from the
// file too.
TEST_F(FreedesktopNotificationCenterTest, ClicksOnAlertsOfAnEarlierRunOpenFromTheKeptFile) {
    test::TempDir dir;
    // The data directory does not exist yet; the center has to create it.
    const auto file = dir.path() / "data" / "notifications.json";
    uint kept = 0, closed = 0;
    {
        auto first = quickCenter(file);
        first->setDelegate(&delegate);
        // Starts with a text because success is reported as nullopt: the wait ends only when the
        // post succeeded, and a failed post times out.
        std::optional<QString> e1 = QStringLiteral("pending"), e2 = QStringLiteral("pending");
        first->add(alert("L-1"), [&](std::optional<QString> e) { e1 = e; });
        ASSERT_TRUE(waitUntil([&] { return !e1; }));
        kept = lastId();
        first->add(alert("L-2"), [&](std::optional<QString> e) { e2 = e; });
        ASSERT_TRUE(waitUntil([&] { return !e2; }));
        closed = lastId();
        server->closed(closed);
        drainPostedEvents();
        first->setDelegate(nullptr);
    }
    // The file holds what the user was alerted to, so its owner alone may read or write it.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    auto second = quickCenter(file); // the app started again; the server kept its alerts
    second->setDelegate(&delegate);
    // The closed alert is clicked first, so a wrong response to it would be in the list before the
    // count. The fixture's center shares this delegate and sees the clicks as well, but it posted
    // neither alert and must stay silent.
    server->invoke(closed);
    server->invoke(kept);
    ASSERT_TRUE(waitUntil([&] { return !delegate.responses.empty(); }));
    drainPostedEvents();
    ASSERT_EQ(delegate.responses.size(), 1u);
    EXPECT_EQ(delegate.responses[0].request.identifier, "L-1");
    EXPECT_EQ(delegate.responses[0].request.content.userInfo, alert("L-1").content.userInfo);
    second->setDelegate(nullptr);
}

// The file outlives the server, so its entries have to be matched against the server that is
// running now and not by number alone.
TEST_F(FreedesktopNotificationCenterTest, KeptAlertsOfAServerThatWentAwayOpenNothing) {
    test::TempDir dir;
    const auto file = dir.path() / "notifications.json";
    uint old = 0;
    {
        auto first = quickCenter(file);
        std::optional<QString> e = QStringLiteral("pending");
        first->add(alert("M-1"), [&](std::optional<QString> r) { e = r; });
        ASSERT_TRUE(waitUntil([&] { return !e; }));
        old = lastId();
    }
    server.reset();
    server = std::make_unique<TestNotificationServer>(QStringLiteral("third-server"));
    auto second = quickCenter(file);
    second->setDelegate(&delegate);
    server->invoke(old); // the new server's alert with that number belongs to someone else
    drainPostedEvents();
    // Clicked again once the first click and the center's posted events have been handled, so the
    // result may not depend on how far the new center had got.
    server->invoke(old);
    drainPostedEvents();
    EXPECT_TRUE(delegate.responses.empty());
    second->setDelegate(nullptr);
}

// The theme name is sent in both cases. The image-path hint is added only when a file is known:
// with an empty path the key must be missing altogether, and not be present with an empty value.
TEST_F(FreedesktopNotificationCenterTest, TheIconGoesAsItsThemeNameAndAsItsInstalledFile) {
    for (const QString& path : {QStringLiteral("/opt/skyvane/share/icons/hicolor/128x128/apps/"
                                               "com.mossgateapplications.skyvane.png"),
                                QString()}) {
        SCOPED_TRACE(path.toStdString());
        FreedesktopNotificationCenter withIcon(
            QDBusConnection::sessionBus(),
            FreedesktopNotificationCenter::Options{
                .callTimeoutMs = 4000, .deliveredFile = {}, .now = {}, .imagePath = path});
        std::optional<QString> error = QStringLiteral("pending");
        withIcon.add(alert(QStringLiteral("I")), [&](std::optional<QString> e) { error = e; });
        ASSERT_TRUE(waitUntil([&] { return !error; }));
        const auto n = server->calls().back();
        EXPECT_EQ(n.appIcon, "com.mossgateapplications.skyvane");
        EXPECT_EQ(n.hints.contains(QStringLiteral("image-path")), !path.isEmpty());
        EXPECT_EQ(n.hints.value(QStringLiteral("image-path")).toString(), path);
    }
}

// Entries are found by server name and number; all of them share the identifier X here, so that
// cannot be what tells them apart. The first block fills the file, the second reads it back
// through a new object, and the third checks that a file which does not parse is neither used nor
// replaced.
TEST(DeliveredAlerts, BoundedPrunedAfterADayAndAnUnreadableFileIsLeftAlone) {
    test::TempDir dir;
    const auto file = dir.path() / "notifications.json";
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    auto clock = [&] { return now; };
    NotificationRequest request{QStringLiteral("X"), {}};
    request.content.userInfo = {{QStringLiteral("url"), QStringLiteral("https://kick.com/mira")}};
    {
        DeliveredAlerts alerts(file, clock);
        // Five more than the limit, each a second younger than the one before, so the oldest are
        // clearly ids 1 to 5 and id 6 is the first one kept.
        for (uint id = 1; id <= DeliveredAlerts::kLimit + 5; ++id) {
            now = now.addSecs(1);
            alerts.insert(QStringLiteral(":1.9"), id, request);
        }
    }
    {
        DeliveredAlerts alerts(file, clock);
        EXPECT_FALSE(alerts.find(QStringLiteral(":1.9"), 5)); // the oldest went first
        EXPECT_TRUE(alerts.find(QStringLiteral(":1.9"), 6));
        EXPECT_FALSE(alerts.find(QStringLiteral(":1.8"), 6)); // another server's number
        ASSERT_TRUE(alerts.find(QStringLiteral(":1.9"), DeliveredAlerts::kLimit + 5));
        EXPECT_EQ(alerts.find(QStringLiteral(":1.9"), 6)->content.userInfo, request.content.userInfo);
        // The newest entry was posted at the present clock time. It is still found 100 seconds
        // before its lifetime ends, and 101 seconds later it is one second too old.
        now = now.addSecs(DeliveredAlerts::kLifetimeSeconds - 100);
        EXPECT_TRUE(alerts.find(QStringLiteral(":1.9"), DeliveredAlerts::kLimit + 5));
        now = now.addSecs(101);
        EXPECT_FALSE(alerts.find(QStringLiteral(":1.9"), DeliveredAlerts::kLimit + 5));
    }
    std::ofstream(file, std::ios::trunc) << "{not json";
    {
        DeliveredAlerts alerts(file, clock);
        alerts.insert(QStringLiteral(":1.9"), 1, request);
        EXPECT_TRUE(alerts.find(QStringLiteral(":1.9"), 1)); // still known for this run
    }
    std::ifstream in(file);
    // Byte for byte as before: the insert above stayed in memory.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "{not json");
}

namespace {

// Binary mode, so sizes and bytes compare exactly; a file that cannot be opened reads as empty.
std::string contentOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

} // namespace

// A leftover is removed only if its name is a dot, this file's name, another dot and six
// characters, and it is not recent. Ab12Cd at five minutes old goes; zz99ZZ, just written, stays,
// and so does Ab12C, which has five characters.
TEST(DeliveredAlerts, TemporariesThatACrashLeftGoWhenTheFileIsOpened) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    const auto file = dir.path() / "notifications.json";
    // Taken from the filesystem's own clock, because last_write_time accepts no other kind of
    // time.
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    struct Entry {
        const char* name;
        bool old;
        bool removed;
    };
    const Entry entries[] = {
        {".notifications.json.Ab12Cd", true, true},
        {".notifications.json.zz99ZZ", false, false}, // a write may still be under way
        {".notifications.json.Ab12C", true, false},
        {".tracking.json.Ab12Cd", true, false}, // not this file's
        {"skyvane.lock", true, false},
    };
    for (const auto& e : entries) {
        std::ofstream(dir.path() / e.name) << "x";
        if (e.old)
            fs::last_write_time(dir.path() / e.name, old);
    }
    // Opening is what removes the leftovers; nothing has been inserted yet.
    DeliveredAlerts alerts(file);
    for (const auto& e : entries)
        EXPECT_EQ(fs::exists(dir.path() / e.name), !e.removed) << e.name;

    // Writes leave no temporary of their own.
    NotificationRequest request{QStringLiteral("T"), {}};
    request.content.userInfo = {{QStringLiteral("url"), QStringLiteral("https://kick.com/mira")}};
    for (uint id = 1; id <= 20; ++id)
        alerts.insert(QStringLiteral(":1.4"), id, request);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        left.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order. Sorted by bytes, the dot files come first and
    // capitals precede small letters.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{".notifications.json.Ab12C", ".notifications.json.zz99ZZ",
                                        ".tracking.json.Ab12Cd", "notifications.json", "skyvane.lock"}));
}

// The bound works both ways: a file above it is not read and so not written over, and a write
// drops the oldest entries until the rest fits.
TEST(DeliveredAlerts, AFileLargerThanItsBoundIsUnreadableAndWhatIsWrittenStaysWithinIt) {
    test::TempDir dir;
    const auto file = dir.path() / "notifications.json";
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    auto clock = [&] { return now; };
    // Posted at the test clock's present time, so the entry cannot be too old and the file's size
    // alone decides whether it is found.
    const std::string entry = R"({"server":":1.2","id":7,"identifier":"A","postedAt":")" +
                              now.toString(Qt::ISODate).toStdString() +
                              R"(","userInfo":{"url":"https://kick.com/mira","platform":"kick"}})";
    // Trailing spaces are valid JSON, so the text parses at any length. size must not be less than
    // the unpadded text, or the unsigned subtraction would wrap.
    const auto padded = [&](qsizetype size) {
        std::string text = R"({"alerts":[)" + entry + "]}";
        return text + std::string(static_cast<size_t>(size) - text.size(), ' ');
    };
    // Exactly at the bound still reads; one byte more does not.
    for (const qsizetype size :
         {DeliveredAlerts::kMaxFileBytes, DeliveredAlerts::kMaxFileBytes + 1, qsizetype(16) * 1024 * 1024}) {
        SCOPED_TRACE(size);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << padded(size);
        DeliveredAlerts alerts(file, clock);
        const bool readable = size <= DeliveredAlerts::kMaxFileBytes;
        EXPECT_EQ(alerts.find(QStringLiteral(":1.2"), 7).has_value(), readable);
        alerts.insert(QStringLiteral(":1.2"), 8, NotificationRequest{QStringLiteral("B"), {}});
        EXPECT_TRUE(alerts.find(QStringLiteral(":1.2"), 8)); // known for this run either way
        if (!readable) {
            EXPECT_EQ(contentOf(file), padded(size)) << "an unreadable file was written over";
        }
    }

    // Alerts with absurdly long links: the newest that fit are kept, the file stays in bounds.
    std::filesystem::remove(file);
    {
        // Starts without a file: the oversized one from the last round would have kept these
        // inserts from being written.
        DeliveredAlerts alerts(file, clock);
        // Each link is just over 300 KiB. Three take about 900 KiB and fit, a fourth would bring
        // it to about 1200 KiB and does not, so after five inserts the file holds ids 3 to 5.
        for (uint id = 1; id <= 5; ++id) {
            now = now.addSecs(1);
            NotificationRequest request{QStringLiteral("L%1").arg(id), {}};
            request.content.userInfo = {
                {QStringLiteral("url"), QStringLiteral("https://kick.com/") + QString(300 * 1024, 'a')}};
            alerts.insert(QStringLiteral(":1.2"), id, request);
            ASSERT_LE(static_cast<qsizetype>(std::filesystem::file_size(file)),
                      DeliveredAlerts::kMaxFileBytes);
        }
        EXPECT_TRUE(alerts.find(QStringLiteral(":1.2"), 1)); // this run still knows them all
    }
    // A new object knows only what reached the file, unlike the one above, which still found id 1
    // in memory.
    DeliveredAlerts reloaded(file, clock);
    for (uint id = 1; id <= 2; ++id)
        EXPECT_FALSE(reloaded.find(QStringLiteral(":1.2"), id)) << id;
    for (uint id = 3; id <= 5; ++id)
        EXPECT_TRUE(reloaded.find(QStringLiteral(":1.2"), id)) << id;
}
