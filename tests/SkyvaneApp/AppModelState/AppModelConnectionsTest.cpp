// Credentials, the Twitch connection and the settings.
#include "SkyvaneApp/Credentials/CachedSecretStore.h"
#include "SkyvaneApp/Credentials/CancelledError.h"
#include "tests/SkyvaneApp/AppModelState/AppModelHarness.h"
#include "tests/support/FakeAdapter.h"
#include "tests/support/Gate.h"

#include <QSettings>
#include <condition_variable>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>

using namespace skyvane;
using namespace skyvane::test;

namespace {

const std::string kChannels = "https://api.kick.com/public/v1/channels";

// Holds every poll wait until the wait is cancelled.
class StoppableSleeper : public Sleeper {
public:
    // The predicate is constantly false and nobody else can reach the local condition variable, so
    // the wait ends only through the stop token. The any variant is needed because its wait
    // accepts a stop token. Throwing afterwards makes the sleep end as a cancellation and not as
    // an elapsed interval, which would let the poll go on.
    void sleep(double, std::stop_token stop) override {
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock lock(m);
        cv.wait(lock, stop, [] { return false; });
        throw CancelledError();
    }
};

// Builds the platform's answer to a device code request, where only the link differs between
// tests. The link is spliced into the JSON unescaped, so it must not hold quotes or backslashes.
// The user code here is the one the expected sign-in texts repeat.
std::string deviceReply(const std::string& link) {
    return R"({"device_code":"dc","user_code":"ABCD-EFGH","verification_uri":")" + link +
           R"(","interval":5,"expires_in":1800})";
}

} // namespace

TEST(AppModelCredentials, SavedTokenIsTrimmedAndUsedByTheNextCheck) {
    Harness h;
    // Goes to disk before start(), so the model finds the creator when it is built.
    h.save({makeCreator(Platform::kick, "mira")});
    AppModel& model = h.start();
    h.http->reply(kChannels, 200,
                  R"({"data":[{"broadcaster_user_id":7,"slug":"mira","stream":{"is_live":true}}]})");

    bool done = false;
    // The test calls no refresh of its own: saving the credential starts the check, and the
    // callback runs once that check has ended. By then the message must already be set, which is
    // why it is compared inside the callback.
    model.saveCredential("  tok-1 \n", Platform::kick, [&] {
        done = true;
        EXPECT_EQ(model.message(), "Kick credential saved in keyring.");
    });
    EXPECT_TRUE(model.message().isNull()); // the text waits for the refresh
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(h.secrets->read(kService, "kick"), "tok-1");
    // Counts the requests since the harness was built, so neither the start without a token nor
    // the save may have sent another one.
    ASSERT_EQ(h.http->requests().size(), 1u);
    EXPECT_EQ(headerOf(h.http->requests()[0], "Authorization"), "Bearer tok-1");
    EXPECT_EQ(model.snapshot().creators.at(0).observation.state, LiveState::live);
}

TEST(AppModelCredentials, BlankValueRemovesTheItemAndKeychainFailuresAreShown) {
    Harness h;
    h.secrets->write(kService, "youtube", "key");
    AppModel& model = h.start();
    // Three spaces trim down to an empty value, and an empty value means removal and not a stored
    // blank. The item written above is what makes the removal visible.
    h.await([&](auto done) { model.saveCredential("   ", Platform::youtube, done); });
    EXPECT_FALSE(h.secrets->read(kService, "youtube"));
    EXPECT_EQ(model.message(), "YouTube credential removed.");

    h.secrets->failWith(secretStatus::kDenied);
    h.await([&](auto done) { model.saveCredential("key", Platform::whatnot, done); });
    EXPECT_EQ(model.message(), "Keyring access failed (-25293). Check this app\u2019s keyring permission.");
    // Lifts the failure before the read, so that the read tells whether the refused save left
    // anything behind.
    h.secrets->failWith(std::nullopt);
    EXPECT_FALSE(h.secrets->read(kService, "whatnot"));
}

TEST(AppModelCredentials, FacebookPageIDMustBeNumeric) {
    Harness h;
    AppModel& model = h.start();
    // The rule of a Facebook creator's handle: ASCII digits only, whatever else counts as a number.
    for (const std::string& page :
         {std::string("12a"), std::string(101, '1'), std::string(""), std::string(" "),
          std::string("\u0661\u0662\u0663"), std::string("12\u00b2"), std::string("\uff11\uff12"),
          std::string("\u2167")}) {
        // The run of 101 ones is one digit longer than the hundred nines accepted further down.
        // The escapes are Arabic-Indic digits, a superscript two, full-width digits and a Roman
        // numeral. Unicode counts them all as numbers, so a test such as QChar::isNumber would let
        // them through where a comparison with '0' to '9' does not.
        h.await([&](auto done) { model.saveFacebookCredential("tok", QString::fromStdString(page), done); });
        EXPECT_EQ(model.message(), "Enter the numeric Facebook Page ID.") << page;
    }
    // Checks all the refused pages together: a single one let through would have left an item with
    // the token.
    EXPECT_EQ(h.secrets->size(), 0u);

    h.await([&](auto done) { model.saveFacebookCredential(" tok ", " 1234 ", done); });
    // The Page ID is part of the item's name, so several Pages can each keep their own token. Both
    // the ID and the token are trimmed first: " 1234 " becomes the suffix 1234.
    EXPECT_EQ(h.secrets->read(kService, "facebook.1234"), "tok");
    EXPECT_EQ(model.message(), "Facebook Page connection updated.");
    // The next call ends in the same text, so the old message has to go first or the comparison
    // would prove nothing.
    model.dismissMessage();
    h.await([&](auto done) {
        // A hundred digits is still a valid ID. No item exists for this Page, so the empty token
        // asks for a removal with nothing to remove, which is reported like any other update.
        model.saveFacebookCredential("", QString::fromStdString(std::string(100, '9')), done);
    });
    EXPECT_EQ(model.message(), "Facebook Page connection updated.");
    h.await([&](auto done) { model.saveFacebookCredential("", "1234", done); });
    EXPECT_FALSE(h.secrets->read(kService, "facebook.1234"));
}

TEST(AppModelTwitch, EmptyClientIDIsStoredAndRefusedWithoutARequest) {
    Harness h;
    AppModel& model = h.start();
    std::vector<QString> lines;
    // Collects every line as it is shown, since the model itself holds only the latest one and the
    // first is soon replaced.
    QObject::connect(&model, &AppModel::connectionMessageChanged,
                     [&] { lines.push_back(model.connectionMessage()); });
    model.connectTwitch("  \n");
    EXPECT_TRUE(model.connecting());
    ASSERT_TRUE(waitUntil([&] { return !model.connecting(); }));
    EXPECT_EQ(lines, (std::vector<QString>{"Requesting a secure sign-in code\u2026",
                                           "Enter your registered Twitch public client ID first."}));
    // settingValue gives an empty string both for a missing key and for a stored empty value, so
    // only contains proves that the trimmed ID was written.
    EXPECT_TRUE(QSettings("Mossgate Applications", "Skyvane").contains("twitchClientID"));
    EXPECT_EQ(settingValue("twitchClientID"), "");
    EXPECT_TRUE(h.http->requests().empty());
}

TEST(AppModelTwitch, ForeignVerificationLinkIsNotOpened) {
    Harness h;
    AppModel& model = h.start();
    // The reply has the same form as an accepted one and differs only in the link's host, so the
    // refusal can come from nothing else.
    h.http->reply("https://id.twitch.tv/oauth2/device", 200, deviceReply("https://evil.example/activate"));
    model.connectTwitch(" cid ");
    ASSERT_TRUE(waitUntil([&] { return !model.connecting(); }));
    EXPECT_EQ(model.connectionMessage(), "The platform returned an unexpected response.");
    EXPECT_TRUE(h.opener->opened().empty());
    // The trimmed client ID is kept although the sign-in failed, so a failed attempt does not lose
    // what was typed.
    EXPECT_EQ(settingValue("twitchClientID"), "cid");
}

TEST(AppModelTwitch, DisconnectingDuringSignInCancelsItFirst) {
    Harness h;
    // Has to be set before start(), which hands the sleeper to the model. With it the sign-in
    // stays in its first poll wait until something cancels it.
    h.sleeper = std::make_shared<StoppableSleeper>();
    h.secrets->write(kService, "twitch", R"({"clientID":"old","accessToken":"t"})");
    AppModel& model = h.start();
    // Without this wait the sign-in could begin before the stored token is noticed, and the later
    // check for a lost connection would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return model.twitchConnected(); })); // the start-up check

    h.http->reply("https://id.twitch.tv/oauth2/device", 200, deviceReply("https://www.twitch.tv/activate"));
    std::vector<QString> lines;
    QObject::connect(&model, &AppModel::connectionMessageChanged,
                     [&] { lines.push_back(model.connectionMessage()); });
    model.connectTwitch("cid");
    // Once this line is shown the code has arrived, so the disconnect below meets a sign-in that
    // is waiting for approval and not one still asking for its code.
    ASSERT_TRUE(waitUntil([&] { return model.connectionMessage().startsWith("Enter "); }));
    EXPECT_EQ(model.connectionMessage(), "Enter ABCD-EFGH in Twitch. Waiting for approval\u2026");
    EXPECT_EQ(h.opener->opened(), std::vector<std::string>{"https://www.twitch.tv/activate"});

    h.await([&](auto done) { model.disconnectTwitch(done); });
    EXPECT_FALSE(model.connecting());
    EXPECT_FALSE(model.twitchConnected());
    EXPECT_FALSE(h.secrets->read(kService, "twitch"));
    // size() is unsigned, so with fewer than two lines the subtraction below would wrap round to a
    // huge index. The assertion ends the test before that.
    ASSERT_GE(lines.size(), 2u);
    // The order matters: the cancelled sign-in reports first and the disconnect last. The other
    // way round, the user would be left reading about the sign-in after disconnecting.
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
    // Only asks for the stop. The sign-in ends later through the event loop, hence the wait for
    // connecting() to turn false before the text is compared.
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
        // start() builds the new model before it lets go of the old one. Without this stop the two
        // would overlap on the same data directory and settings.
        h.stop();
    }
    AppModel& again = h.start();
    EXPECT_TRUE(again.whatnotExperiment());
    EXPECT_TRUE(again.notificationsEnabled());
    // QVariant turns a stored bool into the text "true", so the comparison is with a string.
    EXPECT_EQ(settingValue("whatnotExperiment"), "true");

    h.await([&](auto done) { again.setNotifications(false, done); });
    EXPECT_EQ(h.center->authorizationRequests, 1); // turning alerts off never asks
    EXPECT_EQ(settingValue("notificationsEnabled"), "false");
    EXPECT_TRUE(again.message().isNull());
}

TEST(AppModelSettings, DeclinedAlertsStayOffWithTheirText) {
    Harness h;
    h.center->answer = {Authorization::Outcome::denied, {}};
    AppModel& model = h.start();
    h.await([&](auto done) { model.setNotifications(true, done); });
    EXPECT_FALSE(model.notificationsEnabled());
    // The refusal is written out as false. A key that was never written would give an empty string
    // here, as the harness clears the settings first.
    EXPECT_EQ(settingValue("notificationsEnabled"), "false");
    EXPECT_EQ(model.message(),
              "Notifications are disabled on your computer. Enable Skyvane in your desktop\u2019s "
              "notification settings.");
}

TEST(AppModelSettings, LaunchAtLoginFollowsTheLoginItem) {
    struct Case {
        // The status the fake takes on when registering works. With a failure set, registerItem
        // throws before it gets here, so the third case's "enabled" is never reached.
        LoginItem::Status afterRegister;
        std::optional<std::string> failure;
        // What the toggle must show afterwards. An item that still requires approval counts as
        // off, although registering it raised no error.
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
        // One signal is expected in each case, also where the value stays false. A toggle in the
        // window has already moved by then and needs the signal to return to the model's value.
        EXPECT_EQ(announced, 1); // a refused toggle springs back
    }
}

TEST(AppModelSettings, LaunchAtLoginIsReadAtStartUp) {
    Harness h;
    // The harness has cleared the settings, so a toggle that is on at start-up can only come from
    // the login item itself.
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
    // A built-in client ID adds Twitch to the form, and the developer flag offers every platform
    // even without an ID. The flag must match exactly: the form with "=1" changes nothing.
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
        // The found platforms are listed in the order of kAllPlatforms and compared as a vector,
        // so the expected lists must keep that order too, with Whatnot before Twitch.
        for (auto p : kAllPlatforms)
            if (model.platformAvailable(p))
                available.push_back(p);
        EXPECT_EQ(available, c.available) << c.clientID;
        EXPECT_EQ(model.twitchClientID().toStdString(), c.clientID);
    }
}

TEST(AppModelWindows, WindowCallsReachTheInstalledPresenter) {
    // Writes into a vector that belongs to the test, because the model takes ownership of the
    // presenter and leaves the test no pointer to ask afterwards.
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
    // A pasted token skips the device code and the polling, so the validation is the only answer
    // scripted here.
    h.http->reply("https://id.twitch.tv/oauth2/validate", 200,
                  R"({"client_id":"cid","login":"someone","expires_in":5000})");
    h.await([&](auto done) { model.importTwitch("cid", "tok", done); });
    EXPECT_EQ(model.connectionMessage(), "Token validated and saved in keyring.");
    EXPECT_TRUE(model.twitchConnected());
}

namespace {

// Returns at once and ignores the stop token, so polling runs straight on to the token request. A
// cancelled sign-in then has to notice the stop somewhere other than in its wait.
class NoWait : public Sleeper {
public:
    void sleep(double, std::stop_token) override {}
};

const std::string kDevice = "https://id.twitch.tv/oauth2/device";

// Reads the text at the moment of each change signal, so repeats and order are kept. That lets a
// test check a line which the next one has already replaced, such as "Sign-in cancelled." just
// before "Disconnected.".
std::vector<QString>* recordLines(AppModel& model, std::vector<QString>& lines) {
    QObject::connect(&model, &AppModel::connectionMessageChanged,
                     [&] { lines.push_back(model.connectionMessage()); });
    return &lines;
}

} // namespace

TEST(AppModelTwitch, StoppingWhileTheCodeIsRequestedSaysCancelled) {
    for (const bool disconnect : {false, true}) {
        Harness h;
        AppModel& model = h.start();
        const auto held = h.http->holdUntilStopped(kDevice);
        std::vector<QString> lines;
        recordLines(model, lines);
        model.connectTwitch("cid");
        // Makes sure the request is on its way before the stop. Otherwise the stop could come
        // before the sign-in has sent anything, which is a different case.
        ASSERT_TRUE(held->waitUntilSent());
        if (disconnect)
            h.await([&](auto done) { model.disconnectTwitch(done); });
        else
            model.cancelTwitchSignIn();
        // Waits for the flag and the number of lines together, so the comparison does not depend
        // on which of them changes first. Disconnecting adds a third line to the two of a plain
        // cancel.
        ASSERT_TRUE(waitUntil([&] { return !model.connecting() && lines.size() >= (disconnect ? 3u : 2u); }));
        std::vector<QString> expected = {"Requesting a secure sign-in code\u2026", "Sign-in cancelled."};
        if (disconnect)
            expected.push_back("Disconnected.");
        EXPECT_EQ(lines, expected) << disconnect;
        // The stop has to travel down to the running request. Texts alone would also look right if
        // the request were merely left behind.
        EXPECT_TRUE(held->sawStop());
    }
}

TEST(AppModelTwitch, DisconnectWaitsForASignInThatIsStoringItsToken) {
    Harness h;
    h.sleeper = std::make_shared<NoWait>();
    AppModel& model = h.start();
    auto gate = std::make_shared<Gate>();
    h.http->reply(kDevice, 200, deviceReply("https://www.twitch.tv/activate"));
    h.http->reply("https://id.twitch.tv/oauth2/token", 200, R"({"access_token":"at"})");
    // The handler leaves its stop token unnamed and waits on the gate alone, so the cancel cannot
    // cut this request short. The gate is captured as a shared pointer and therefore lives as long
    // as the handler does.
    h.http->step("https://id.twitch.tv/oauth2/validate", [gate](const HTTPRequest&, std::stop_token) {
        gate->arriveAndWait(); // a request that ends in its own time
        return HTTPReply{R"({"client_id":"cid","expires_in":5000})", 200, {}};
    });
    std::vector<QString> lines;
    recordLines(model, lines);
    model.connectTwitch("cid");
    ASSERT_TRUE(gate->waitForArrivals(1));

    bool disconnected = false;
    model.disconnectTwitch([&] { disconnected = true; });
    // There is no event to wait for when something must not happen. Running the event loop for a
    // while gives a disconnect that does not wait the chance to show itself.
    settle();
    EXPECT_FALSE(disconnected); // waiting for the sign-in to end
    EXPECT_TRUE(model.connecting());
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return disconnected; }));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Sign-in cancelled.");
    EXPECT_EQ(lines.back(), "Disconnected.");
    // The validation succeeds after the disconnect was asked for, so the sign-in ends with a good
    // token in hand. Neither a stored item nor a connected state may remain from it.
    EXPECT_FALSE(h.secrets->read(kService, "twitch"));
    EXPECT_FALSE(model.twitchConnected());
}

TEST(AppModelTwitch, WithoutABrowserTheSignInShowsTheLinkAndCode) {
    Harness h;
    h.sleeper = std::make_shared<StoppableSleeper>();
    // With this set the fake opener records no link and hands the text to its callback, and the
    // sign-in builds it into the message below.
    h.opener->failure = "The link opener failed (exit status 3).";
    AppModel& model = h.start();
    h.http->reply(kDevice, 200, deviceReply("https://www.twitch.tv/activate"));
    model.connectTwitch("cid");
    ASSERT_TRUE(waitUntil([&] { return model.connectionMessage().startsWith("Could not"); }));
    EXPECT_EQ(model.connectionMessage(),
              "Could not open your browser: The link opener failed (exit status 3). Open "
              "https://www.twitch.tv/activate and enter ABCD-EFGH there. Waiting for "
              "approval\u2026");
    EXPECT_TRUE(model.connecting()); // still waiting for the approval
    model.cancelTwitchSignIn();
    ASSERT_TRUE(waitUntil([&] { return !model.connecting(); }));
    EXPECT_EQ(model.connectionMessage(), "Sign-in cancelled.");
}

// Every change of what a platform's check would see checks that platform again at once, even when
// it is not due.
TEST(AppModelConnectionsRefresh, EachChangeChecksItsPlatformAgain) {
    struct Case {
        const char* what;
        Platform platform;
        std::string handle;
        // Takes the harness as an argument because the cases are built once, before any harness
        // exists, and each round makes a new one.
        std::function<void(Harness&, AppModel::Done)> change;
    };
    const std::vector<Case> cases = {
        {"Kick token", Platform::kick, "mira",
         [](Harness& h, auto done) { h.model().saveCredential("t", Platform::kick, done); }},
        {"YouTube key removed", Platform::youtube, "UCabcdefghijklmnopqrstuv",
         [](Harness& h, auto done) { h.model().saveCredential("", Platform::youtube, done); }},
        {"Whatnot token", Platform::whatnot, "seller",
         [](Harness& h, auto done) { h.model().saveCredential("t", Platform::whatnot, done); }},
        {"Whatnot pages", Platform::whatnot, "seller",
         [](Harness& h, auto done) { h.model().setWhatnotExperiment(true, done); }},
        {"Facebook Page", Platform::facebook, "123",
         [](Harness& h, auto done) { h.model().saveFacebookCredential("t", "123", done); }},
        {"Twitch token pasted", Platform::twitch, "mira",
         [](Harness& h, auto done) {
             h.http->reply("https://id.twitch.tv/oauth2/validate", 200, R"({"client_id":"cid"})");
             h.model().importTwitch("cid", "tok", done);
         }},
        {"Twitch disconnected", Platform::twitch, "mira",
         [](Harness& h, auto done) { h.model().disconnectTwitch(done); }},
    };
    for (const auto& c : cases) {
        Harness h;
        auto adapter = std::make_shared<FakeAdapter>(c.platform, 1800, answerAll(LiveState::offline));
        h.adapters = {adapter};
        h.save({makeCreator(c.platform, c.handle)});
        AppModel& model = h.start();
        // Brings the count to exactly one. The harness clock stands still from here on, so a
        // second fetch can only come from the change and not from time passing.
        h.await([&](auto done) { model.refresh(true, done); });
        ASSERT_EQ(adapter->fetches(), 1) << c.what;
        // The change calls done only after its check, so the count can be compared right away
        // without another wait.
        h.await([&](auto done) { c.change(h, done); });
        EXPECT_EQ(adapter->fetches(), 2) << c.what;
    }
}

// "Check for live shows" reaches the Whatnot checks as the model holds it: the checks do not read
// the settings file again, so a value written there behind the model's back changes nothing
// until the model itself changes the setting.
TEST(AppModelSettings, WhatnotChecksFollowTheModelsSettingNotTheFile) {
    Harness h;
    h.save({makeCreator(Platform::whatnot, "seller")});
    AppModel& model = h.start();
    h.turn();
    ASSERT_TRUE(h.pages.calls().empty());
    EXPECT_EQ(model.snapshot().creators.at(0).observation.state, LiveState::unsupported);

    {
        // A separate QSettings object stands in for an outside writer, and sync() pushes the value
        // out before the next pass runs.
        QSettings settings("Mossgate Applications", "Skyvane");
        settings.setValue("whatnotExperiment", true);
        settings.sync();
    }
    h.await([&](auto done) { model.refresh(true, done); });
    EXPECT_TRUE(h.pages.calls().empty());
    EXPECT_EQ(model.snapshot().creators.at(0).observation.state, LiveState::unsupported);

    h.await([&](auto done) { model.setWhatnotExperiment(true, done); });
    ASSERT_EQ(h.pages.calls().size(), 1u);
    EXPECT_EQ(h.pages.calls()[0].platform, Platform::whatnot);
    // Turning the setting off checks the creator again too, which returns it to unsupported, but
    // loads no page: the count stays at the one call made while it was on.
    h.await([&](auto done) { model.setWhatnotExperiment(false, done); });
    EXPECT_EQ(h.pages.calls().size(), 1u);
    EXPECT_EQ(model.snapshot().creators.at(0).observation.state, LiveState::unsupported);
}

TEST(AppModelSettings, ASettingThatCannotBeSavedSpringsBackWithItsText) {
    struct Case {
        const char* what;
        std::function<void(AppModel&, AppModel::Done)> change;
        std::function<bool(AppModel&)> shown;
        // The value held before the change, which the toggle must show again after the refused
        // save.
        bool before;
        const char* key;
    };
    const std::vector<Case> cases = {
        {"Whatnot pages on", [](AppModel& m, auto done) { m.setWhatnotExperiment(true, done); },
         [](AppModel& m) { return m.whatnotExperiment(); }, false, "whatnotExperiment"},
        {"alerts on", [](AppModel& m, auto done) { m.setNotifications(true, done); },
         [](AppModel& m) { return m.notificationsEnabled(); }, false, "notificationsEnabled"},
        {"alerts off", [](AppModel& m, auto done) { m.setNotifications(false, done); },
         [](AppModel& m) { return m.notificationsEnabled(); }, true, "notificationsEnabled"},
    };
    for (const auto& c : cases) {
        Harness h;
        {
            // Written before start() so the model begins with the case's value; "alerts off" needs
            // a stored true to have something to turn off. The Whatnot key stays missing, which
            // the model reads as false.
            QSettings settings("Mossgate Applications", "Skyvane");
            settings.setValue("notificationsEnabled", c.before);
            settings.sync();
        }
        const std::filesystem::path file =
            QSettings("Mossgate Applications", "Skyvane").fileName().toStdString();
        AppModel& model = h.start();
        // Comes after start(), so reading the settings works and only the save fails.
        h.block(file);
        int announced = 0;
        QObject::connect(&model, &AppModel::whatnotExperimentChanged, [&] { ++announced; });
        QObject::connect(&model, &AppModel::notificationsEnabledChanged, [&] { ++announced; });
        h.await([&](auto done) { c.change(model, done); });
        EXPECT_EQ(c.shown(model), c.before) << c.what;
        EXPECT_GE(announced, 1) << c.what; // the toggle shows the stored value again
        EXPECT_EQ(model.message(),
                  "Could not save this setting. Check that your settings folder can be written.")
            << c.what;
        h.unblock(file);

        // A later save that succeeds, of any setting, writes the stored value and not the refused one.
        QSettings later("Mossgate Applications", "Skyvane");
        // QSettings objects for the same file share their unsaved changes within a process. A
        // refused value still pending there would reach the disk together with this unrelated key.
        later.setValue("laterSave", 1);
        later.sync();
        ASSERT_EQ(later.status(), QSettings::NoError) << c.what;
        std::ifstream in(file);
        const std::string onDisk((std::istreambuf_iterator<char>(in)), {});
        // The line that must not be in the file is the key with the opposite of its earlier value.
        // For "alerts off", before is true, so the search is for "notificationsEnabled=false".
        const std::string refused = std::string(c.key) + "=" + (c.before ? "false" : "true");
        EXPECT_EQ(onDisk.find(refused), std::string::npos) << c.what << "\n" << onDisk;
    }
}

// The standard adapters over three Facebook Pages and a Kick channel, none of them connected: every
// pass asks for each Page's token and for Kick's.
TEST(AppModelCredentials, PassesAskTheKeyringOnlyAfterAChangeOrOnceTheAnswerIsHalfAnHourOld) {
    Harness h;
    std::atomic<int> reads{0};
    h.secrets->onCall = [&](const std::string& op) {
        if (op == "read")
            ++reads;
    };
    h.save({makeCreator(Platform::facebook, "111"), makeCreator(Platform::facebook, "222"),
            makeCreator(Platform::facebook, "333"), makeCreator(Platform::kick, "mira")});
    AppModel& model = h.start();
    // Moves the clock on by a minute and forces a check. Each call therefore makes the remembered
    // keyring answers 60 seconds older, which the sum near the end has to allow for.
    auto pass = [&] {
        h.advance(60);
        h.await([&](auto done) { model.refresh(true, done); });
    };
    auto scriptKick = [&] {
        h.http->reply(kChannels, 200,
                      R"({"data":[{"broadcaster_user_id":7,"slug":"mira","stream":{"is_live":false}}]})");
    };
    // Runs one pass and returns the Authorization header of the latest request, which shows the
    // token the check really used. An empty string means that nothing has been sent at all.
    auto kickToken = [&] {
        scriptKick();
        pass();
        const auto sent = h.http->requests();
        return sent.empty() ? std::string() : headerOf(sent.back(), "Authorization");
    };

    pass();
    // Kept as the baseline for the comparisons below, so the test depends on later passes adding
    // no reads and not on the exact number the first one needs.
    const int firstPass = reads;
    EXPECT_GE(firstPass, 4); // each Page and Kick, once
    for (int i = 0; i < 3; ++i)
        pass();
    EXPECT_EQ(reads, firstPass) << "a pass without a credential change asked the keyring";

    scriptKick();
    h.await([&](auto done) { model.saveCredential("tok-1", Platform::kick, done); }); // its pass uses it
    ASSERT_FALSE(h.http->requests().empty()) << "the pass after the change did not use the saved token";
    EXPECT_EQ(headerOf(h.http->requests().back(), "Authorization"), "Bearer tok-1");
    // One more read and not four: saving the Kick token drops only Kick's remembered answer, while
    // those for the three Pages stay in use.
    EXPECT_EQ(reads, firstPass + 1); // the changed item only
    const TimePoint readAt = h.now();

    // Writes to the store beneath the cache, so the model hears nothing of it. The next pass still
    // sends tok-1 because that answer is only 60 seconds old.
    h.secrets->write(kService, "kick", "tok-2"); // changed in a keyring manager
    EXPECT_EQ(kickToken(), "Bearer tok-1");
    // Makes the next pass fall exactly one lifetime after the read. With a lifetime of 1800
    // seconds, 60 have gone by, so this adds 1800 - 60 - 60 = 1680 and pass() the last 60. An
    // answer that has just reached its full lifetime must already be read again.
    h.advance(CachedSecretStore::kLifetime - secondsBetween(readAt, h.now()) - 60); // pass() adds 60 s
    EXPECT_EQ(kickToken(), "Bearer tok-2");
    EXPECT_EQ(model.snapshot().creators.size(), 4u);
}
