// Credentials, the Twitch connection and the settings.
#include "AppModelHarness.h"

#include "CancelledError.h"
#include "support/FakeAdapter.h"

#include <QSettings>
#include <condition_variable>
#include <mutex>
#include <gtest/gtest.h>

using namespace skyvane;
using namespace skyvane::test;

namespace {

const std::string kChannels = "https://api.kick.com/public/v1/channels";

// Holds every poll wait until the wait is cancelled.
class StoppableSleeper : public Sleeper {
public:
    void sleep(double, std::stop_token stop) override {
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock lock(m);
        cv.wait(lock, stop, [] { return false; });
        throw CancelledError();
    }
};

std::string deviceReply(const std::string& link) {
    return R"({"device_code":"dc","user_code":"ABCD-EFGH","verification_uri":")" + link +
           R"(","interval":5,"expires_in":1800})";
}

} // namespace

TEST(AppModelCredentials, SavedTokenIsTrimmedAndUsedByTheNextCheck) {
    Harness h;
    h.save({makeCreator(Platform::kick, "mira")});
    AppModel& model = h.start();
    h.http->reply(kChannels, 200, R"({"data":[{"broadcaster_user_id":7,"slug":"mira","stream":{"is_live":true}}]})");

    bool done = false;
    model.saveCredential("  tok-1 \n", Platform::kick, [&] {
        done = true;
        EXPECT_EQ(model.message(), "Kick credential saved in keyring.");
    });
    EXPECT_TRUE(model.message().isNull()); // the text waits for the refresh
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(h.secrets->read(kService, "kick"), "tok-1");
    ASSERT_EQ(h.http->requests().size(), 1u);
    EXPECT_EQ(headerOf(h.http->requests()[0], "Authorization"), "Bearer tok-1");
    EXPECT_EQ(model.snapshot().creators.at(0).observation.state, LiveState::live);
}

TEST(AppModelCredentials, BlankValueRemovesTheItemAndKeychainFailuresAreShown) {
    Harness h;
    h.secrets->write(kService, "youtube", "key");
    AppModel& model = h.start();
    h.await([&](auto done) { model.saveCredential("   ", Platform::youtube, done); });
    EXPECT_FALSE(h.secrets->read(kService, "youtube"));
    EXPECT_EQ(model.message(), "YouTube credential removed.");

    h.secrets->failWith(secretStatus::kDenied);
    h.await([&](auto done) { model.saveCredential("key", Platform::whatnot, done); });
    EXPECT_EQ(model.message(), "Keyring access failed (-25293). Check this app\u2019s keyring permission.");
    h.secrets->failWith(std::nullopt);
    EXPECT_FALSE(h.secrets->read(kService, "whatnot"));
}

TEST(AppModelCredentials, FacebookPageIDMustBeNumeric) {
    Harness h;
    AppModel& model = h.start();
    for (const std::string& page : {std::string("12a"), std::string(101, '1'), std::string(""), std::string(" ")}) {
        h.await([&](auto done) { model.saveFacebookCredential("tok", QString::fromStdString(page), done); });
        EXPECT_EQ(model.message(), "Enter the numeric Facebook Page ID.") << page;
    }
    EXPECT_EQ(h.secrets->size(), 0u);

    h.await([&](auto done) { model.saveFacebookCredential(" tok ", " 1234 ", done); });
    EXPECT_EQ(h.secrets->read(kService, "facebook.1234"), "tok");
    EXPECT_EQ(model.message(), "Facebook Page connection updated.");
    model.dismissMessage();
    h.await([&](auto done) { model.saveFacebookCredential("", QString::fromStdString(std::string(100, '9')), done); });
    EXPECT_EQ(model.message(), "Facebook Page connection updated.");
    h.await([&](auto done) { model.saveFacebookCredential("", "1234", done); });
    EXPECT_FALSE(h.secrets->read(kService, "facebook.1234"));
}

TEST(AppModelTwitch, EmptyClientIDIsStoredAndRefusedWithoutARequest) {
    Harness h;
    AppModel& model = h.start();
    std::vector<QString> lines;
    QObject::connect(&model, &AppModel::connectionMessageChanged, [&] { lines.push_back(model.connectionMessage()); });
    model.connectTwitch("  \n");
    EXPECT_TRUE(model.connecting());
    ASSERT_TRUE(waitUntil([&] { return !model.connecting(); }));
    EXPECT_EQ(lines, (std::vector<QString>{"Requesting a secure sign-in code\u2026",
                                           "Enter your registered Twitch public client ID first."}));
    EXPECT_TRUE(QSettings("Mossgate Applications", "Skyvane").contains("twitchClientID"));
    EXPECT_EQ(settingValue("twitchClientID"), "");
    EXPECT_TRUE(h.http->requests().empty());
}

TEST(AppModelTwitch, ForeignVerificationLinkIsNotOpened) {
    Harness h;
    AppModel& model = h.start();
    h.http->reply("https://id.twitch.tv/oauth2/device", 200, deviceReply("https://evil.example/activate"));
    model.connectTwitch(" cid ");
    ASSERT_TRUE(waitUntil([&] { return !model.connecting(); }));
    EXPECT_EQ(model.connectionMessage(), "The platform returned an unexpected response.");
    EXPECT_TRUE(h.opener->opened().empty());
    EXPECT_EQ(settingValue("twitchClientID"), "cid");
}

TEST(AppModelTwitch, DisconnectingDuringSignInCancelsItFirst) {
    Harness h;
    h.sleeper = std::make_shared<StoppableSleeper>();
    h.secrets->write(kService, "twitch", R"({"clientID":"old","accessToken":"t"})");
    AppModel& model = h.start();
    ASSERT_TRUE(waitUntil([&] { return model.twitchConnected(); })); // the start-up check

    h.http->reply("https://id.twitch.tv/oauth2/device", 200, deviceReply("https://www.twitch.tv/activate"));
    std::vector<QString> lines;
    QObject::connect(&model, &AppModel::connectionMessageChanged, [&] { lines.push_back(model.connectionMessage()); });
    model.connectTwitch("cid");
    ASSERT_TRUE(waitUntil([&] { return model.connectionMessage().startsWith("Enter "); }));
    EXPECT_EQ(model.connectionMessage(), "Enter ABCD-EFGH in Twitch. Waiting for approval\u2026");
    EXPECT_EQ(h.opener->opened(), std::vector<std::string>{"https://www.twitch.tv/activate"});

    h.await([&](auto done) { model.disconnectTwitch(done); });
    EXPECT_FALSE(model.connecting());
    EXPECT_FALSE(model.twitchConnected());
    EXPECT_FALSE(h.secrets->read(kService, "twitch"));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Sign-in cancelled.");
    EXPECT_EQ(lines.back(), "Disconnected.");
}

TEST(AppModelTwitch, CancelledSignInLeavesTwitchDisconnected) {
    Harness h;
    h.sleeper = std::make_shared<StoppableSleeper>();
    AppModel& model = h.start();
    h.http->reply("https://id.twitch.tv/oauth2/device", 200, deviceReply("https://www.twitch.tv/activate"));
    model.connectTwitch("cid");
    ASSERT_TRUE(waitUntil([&] { return model.connectionMessage().startsWith("Enter "); }));
    model.cancelTwitchSignIn();
    ASSERT_TRUE(waitUntil([&] { return !model.connecting(); }));
    EXPECT_EQ(model.connectionMessage(), "Sign-in cancelled.");
    EXPECT_FALSE(model.twitchConnected());
}

TEST(AppModelSettings, KeysAreWrittenAndReadBackAtStartUp) {
    Harness h;
    {
        AppModel& model = h.start();
        h.await([&](auto done) { model.setWhatnotExperiment(true, done); });
        EXPECT_TRUE(model.whatnotExperiment());
        h.await([&](auto done) { model.setNotifications(true, done); });
        EXPECT_TRUE(model.notificationsEnabled());
        EXPECT_EQ(h.center->authorizationRequests, 1);
        h.stop();
    }
    AppModel& again = h.start();
    EXPECT_TRUE(again.whatnotExperiment());
    EXPECT_TRUE(again.notificationsEnabled());
    EXPECT_EQ(settingValue("whatnotExperiment"), "true");

    h.await([&](auto done) { again.setNotifications(false, done); });
    EXPECT_EQ(h.center->authorizationRequests, 1); // turning alerts off never asks
    EXPECT_EQ(settingValue("notificationsEnabled"), "false");
    EXPECT_TRUE(again.message().isNull());
}

TEST(AppModelSettings, DeclinedAlertsStayOffWithTheirText) {
    Harness h;
    h.center->grant = false;
    AppModel& model = h.start();
    h.await([&](auto done) { model.setNotifications(true, done); });
    EXPECT_FALSE(model.notificationsEnabled());
    EXPECT_EQ(settingValue("notificationsEnabled"), "false");
    EXPECT_EQ(model.message(), "Notifications are disabled on your computer. Enable Skyvane in your desktop\u2019s "
                               "notification settings.");
}

TEST(AppModelSettings, LaunchAtLoginFollowsTheLoginItem) {
    struct Case {
        LoginItem::Status afterRegister;
        std::optional<std::string> failure;
        bool shown;
        QString message;
    };
    const std::vector<Case> cases = {
        {LoginItem::Status::enabled, std::nullopt, true, QString()},
        {LoginItem::Status::requiresApproval, std::nullopt, false,
         "Allow Skyvane in System Settings \u2192 General \u2192 Login Items."},
        {LoginItem::Status::enabled, "The autostart folder cannot be written.", false,
         "Could not update launch at login: The autostart folder cannot be written."},
    };
    for (const auto& c : cases) {
        Harness h;
        h.login->afterRegister = c.afterRegister;
        h.login->failure = c.failure;
        AppModel& model = h.start();
        int announced = 0;
        QObject::connect(&model, &AppModel::launchAtLoginChanged, [&] { ++announced; });
        model.setLaunchAtLogin(true);
        EXPECT_EQ(model.launchAtLogin(), c.shown);
        EXPECT_EQ(model.message(), c.message);
        EXPECT_EQ(announced, 1); // a refused toggle springs back
    }
}

TEST(AppModelSettings, LaunchAtLoginIsReadAtStartUp) {
    Harness h;
    h.login->current = LoginItem::Status::enabled;
    AppModel& model = h.start();
    EXPECT_TRUE(model.launchAtLogin());
    model.setLaunchAtLogin(false);
    EXPECT_FALSE(model.launchAtLogin());
}

TEST(AppModelSettings, AddFormOffersPlatformsByClientIDAndFlag) {
    struct Case {
        std::string clientID;
        std::vector<std::string> arguments;
        std::vector<Platform> available;
    };
    const std::vector<Case> cases = {
        {"", {"SkyvaneApp"}, {Platform::whatnot}},
        {"abc", {"SkyvaneApp"}, {Platform::whatnot, Platform::twitch}},
        {"", {"SkyvaneApp", "--developer-tools"}, {kAllPlatforms.begin(), kAllPlatforms.end()}},
        {"", {"SkyvaneApp", "--developer-tools=1"}, {Platform::whatnot}},
    };
    for (const auto& c : cases) {
        Harness h;
        h.twitchClientID = c.clientID;
        h.arguments = c.arguments;
        AppModel& model = h.start();
        std::vector<Platform> available;
        for (auto p : kAllPlatforms)
            if (model.platformAvailable(p))
                available.push_back(p);
        EXPECT_EQ(available, c.available) << c.clientID;
        EXPECT_EQ(model.twitchClientID().toStdString(), c.clientID);
    }
}

TEST(AppModelWindows, WindowCallsReachTheInstalledPresenter) {
    struct Presenter : WindowPresenter {
        std::vector<std::string>* calls;
        explicit Presenter(std::vector<std::string>* c) : calls(c) {}
        void showWelcome() override { calls->push_back("welcome"); }
        void closeWelcome() override { calls->push_back("close"); }
        void showSettings() override { calls->push_back("settings"); }
    };
    Harness h;
    AppModel& model = h.start();
    model.showSettings(); // nothing installed: nothing happens
    std::vector<std::string> calls;
    model.setWindowPresenter(std::make_unique<Presenter>(&calls));
    model.showWelcome();
    model.closeWelcome();
    model.showSettings();
    EXPECT_EQ(calls, (std::vector<std::string>{"welcome", "close", "settings"}));
}

TEST(AppModelTwitch, ImportedTokenIsReportedAsSavedInTheKeyring) {
    Harness h;
    AppModel& model = h.start();
    h.http->reply("https://id.twitch.tv/oauth2/validate", 200,
                  R"({"client_id":"cid","login":"someone","expires_in":5000})");
    h.await([&](auto done) { model.importTwitch("cid", "tok", done); });
    EXPECT_EQ(model.connectionMessage(), "Token validated and saved in keyring.");
    EXPECT_TRUE(model.twitchConnected());
}
