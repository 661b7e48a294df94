/*
 * Checks what a click on a live alert opens and how an alert is shown. Most tests call the
 * delegate directly with a made-up response, run the posted events and read the recorded links.
 * The last test goes through the real notification center and a test server on the session bus, so
 * the user info must survive the whole path from add to click.
 */
#include "SkyvaneApp/AppModel/NotificationDelegate.h"

#include "SkyvaneApp/Desktop/FreedesktopNotificationCenter.h"
#include "tests/SkyvaneApp/Desktop/BusTestSupport.h"
#include "tests/SkyvaneApp/Desktop/TestNotificationServer.h"

#include <QUrl>
#include <gtest/gtest.h>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// Records the link instead of starting a browser, and reports success each time.
class RecordingOpener : public UrlOpener {
public:
    bool open(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

// Only the user info and the action vary; identifier and text are fixed because the link must not
// depend on them.
NotificationResponse responseWith(QVariantMap userInfo, const QString& action = QStringLiteral("default")) {
    return {{QStringLiteral("ID-live"),
             {QStringLiteral("Mira is live"), QStringLiteral("Finals"), std::move(userInfo)}},
            action};
}

class NotificationDelegateTest : public ::testing::Test {
protected:
    // Runs once before the first test, so the application object exists before any test drains
    // posted events.
    static void SetUpTestSuite() { ensureApp(); }

    // What a click on an alert with this user info opens, once the main thread has run.
    std::vector<std::string> clickOpens(const QVariantMap& userInfo,
                                        const QString& action = QStringLiteral("default")) {
        // One opener serves every row of a table, so links from the row before must be cleared.
        opener->opened.clear();
        int completions = 0;
        delegate.didReceive(responseWith(userInfo, action), [&] { ++completions; });
        EXPECT_EQ(completions, 1); // at once, before anything opens
        // The link is opened by a posted event, not inside didReceive; the list stays empty until
        // the events are drained.
        EXPECT_TRUE(opener->opened.empty());
        drainPostedEvents();
        return opener->opened;
    }

    // Declared before the delegate, whose initializer takes it.
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    NotificationDelegate delegate{opener};
};

// A link opens only if both values are strings, the platform is the exact lower-case word and the
// URL fits that platform. The QUrl row matters because a QVariant holding a QUrl also converts to
// a string, so reading it with toString alone would let it through.
TEST_F(NotificationDelegateTest, OpensOnlyASafeLinkOfTheAlertsOwnPlatform) {
    const QString url = QStringLiteral("url"), platform = QStringLiteral("platform");
    const struct {
        const char* what;
        QVariantMap userInfo;
        bool opens;
    } cases[] = {
        {"stream link on its platform", {{url, "https://www.twitch.tv/mira"}, {platform, "twitch"}}, true},
        {"Whatnot show",
         {{url, "https://www.whatnot.com/live/3F2504E0-4F89-41D3-9A0C-0305E82C3301"}, {platform, "whatnot"}},
         true},
        {"another platform's host",
         {{url, "https://www.youtube.com/watch?v=x"}, {platform, "twitch"}},
         false},
        {"no platform", {{url, "https://www.twitch.tv/mira"}}, false},
        {"unknown platform word", {{url, "https://www.twitch.tv/mira"}, {platform, "myspace"}}, false},
        {"platform by display name", {{url, "https://www.twitch.tv/mira"}, {platform, "Twitch"}}, false},
        {"http", {{url, "http://www.twitch.tv/mira"}, {platform, "twitch"}}, false},
        {"a port", {{url, "https://www.twitch.tv:8443/mira"}, {platform, "twitch"}}, false},
        {"a user", {{url, "https://me@www.twitch.tv/mira"}, {platform, "twitch"}}, false},
        {"look-alike host", {{url, "https://www.twitch.tv.evil.example/mira"}, {platform, "twitch"}}, false},
        {"no url", {{platform, "twitch"}}, false},
        {"url not a string", {{url, QUrl("https://www.twitch.tv/mira")}, {platform, "twitch"}}, false},
        {"platform not a string", {{url, "https://www.twitch.tv/mira"}, {platform, 4}}, false},
        {"not a URL", {{url, "https://www.twitch.tv/mi ra%zz"}, {platform, "twitch"}}, false},
    };
    for (const auto& c : cases) {
        const auto opened = clickOpens(c.userInfo);
        // An accepted link must be opened once and unchanged.
        if (c.opens)
            EXPECT_EQ(opened, std::vector<std::string>{c.userInfo.value(url).toString().toStdString()})
                << c.what;
        else
            EXPECT_TRUE(opened.empty()) << c.what;
    }
}

TEST_F(NotificationDelegateTest, EveryActionCountsAsAClick) {
    // Any action name leads to the link, even one the app does not define.
    const QVariantMap info{{"url", "https://kick.com/mira"}, {"platform", "kick"}};
    EXPECT_EQ(clickOpens(info, QStringLiteral("dismiss-ish")),
              std::vector<std::string>{"https://kick.com/mira"});
}

TEST_F(NotificationDelegateTest, AlertsShowAsABannerWithSoundWhateverTheirContent) {
    // An empty request and one with an unusable link get the same options, so presentation does
    // not depend on the user info.
    for (const auto& request : {NotificationRequest{}, responseWith({{"url", "x"}}).request}) {
        const auto options = delegate.willPresent(request);
        EXPECT_TRUE(options.banner);
        EXPECT_TRUE(options.sound);
    }
}

// The delegate behind the desktop's notification center: a click on a delivered alert opens its link.
TEST_F(NotificationDelegateTest, AClickOnADeliveredAlertOpensItsLink) {
    // Created before the center so that the service is there to receive the alert, and destroyed
    // after it. The delegate belongs to the fixture and outlives both.
    TestNotificationServer server;
    FreedesktopNotificationCenter center(QDBusConnection::sessionBus());
    center.setDelegate(&delegate);
    const NotificationRequest alert{
        QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301-live"),
        {QStringLiteral("Mira is live"), QStringLiteral("Watch on Twitch."),
         QVariantMap{{"url", "https://www.twitch.tv/mira"}, {"platform", "twitch"}}}};
    bool delivered = false;
    center.add(alert, [&](std::optional<QString> error) {
        EXPECT_EQ(error, std::nullopt);
        delivered = true;
    });
    // Delivery is asynchronous over the bus. ASSERT stops the test here on a timeout, before
    // calls().back() could read an empty list.
    ASSERT_TRUE(waitUntil([&] { return delivered; }));
    // A hint that was not sent reads as a null QVariant, so this shows the alert did not ask for
    // silence.
    EXPECT_TRUE(server.calls().back().hints.value(QStringLiteral("suppress-sound")).isNull());

    // Plays the user's click, using the ID of the notification just received.
    server.invoke(server.calls().back().id);
    // The click returns over the bus and the link is then opened from a posted event, so the test
    // has to wait for it.
    ASSERT_TRUE(waitUntil([&] { return !opener->opened.empty(); }));
    EXPECT_EQ(opener->opened, std::vector<std::string>{"https://www.twitch.tv/mira"});
}

} // namespace
