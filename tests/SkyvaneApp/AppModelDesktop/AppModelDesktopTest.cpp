// Wake and session events from logind, and the Twitch connection kept in the real Secret Service.
#include "SkyvaneApp/Desktop/LogindSessionEvents.h"
#include "tests/SkyvaneApp/AppModelDesktop/DesktopHarness.h"
#include "tests/SkyvaneApp/Desktop/FakeLogind.h"
#include "tests/support/FakeAdapter.h"

using namespace skyvane;
using namespace skyvane::test;

namespace {

// Returns at once, so the sign-in test does not spend the 5 seconds that the device reply names as
// its polling interval.
class NoWait : public Sleeper {
public:
    void sleep(double, std::stop_token) override {}
};

const std::string kValidate = "https://id.twitch.tv/oauth2/validate";

} // namespace

TEST_F(DesktopModelTest, WakingAndTheSessionBecomingActiveOfferARefresh) {
    FakeLogind logind;
    // The real logind is on the system bus. Here the events listen on the session bus, where the
    // fake one can send its signals.
    h.sessionEvents = std::make_shared<LogindSessionEvents>(QDBusConnection::sessionBus());
    auto kick = std::make_shared<FakeAdapter>(Platform::kick, 60, answerAll(LiveState::offline));
    h.adapters = {kick};
    h.save({makeCreator(Platform::kick, "mira")});
    AppModel& model = h.start();
    h.await([&](auto done) { model.refresh(true, done); });
    ASSERT_EQ(kick->fetches(), 1);

    h.advance(61); // due again; only the events below may start the check
    logind.prepareForSleep(true);
    // A refresh started wrongly by the sleep signal gets its chance to run before the count is
    // checked.
    drainPostedEvents();
    EXPECT_EQ(kick->fetches(), 1); // going to sleep is no wake
    logind.prepareForSleep(false);
    // Waiting for the end of the pass as well keeps the next event from meeting a refresh still in
    // progress.
    ASSERT_TRUE(waitUntil([&] { return kick->fetches() == 2 && !model.refreshing(); }));

    // The wake has just caused a check, so another 61 seconds must pass before the creator is due
    // again.
    h.advance(61);
    logind.activeChanged(true);
    ASSERT_TRUE(waitUntil([&] { return kick->fetches() == 3 && !model.refreshing(); }));
}

TEST_F(DesktopModelTest, APastedTokenIsValidatedStoredAndTwitchCheckedAgain) {
    auto twitch = std::make_shared<FakeAdapter>(Platform::twitch, 60, answerAll(LiveState::offline));
    h.adapters = {twitch};
    h.save({makeCreator(Platform::twitch, "mira")});
    AppModel& model = h.start();
    h.await([&](auto done) { model.refresh(true, done); });
    ASSERT_EQ(twitch->fetches(), 1);

    h.http->reply(kValidate, 200, R"({"client_id":"cid","expires_in":5000})");
    // The blanks and the line break around the pasted values must go: " tok\n" is sent and stored
    // as "tok", and " cid " as "cid".
    h.await([&](auto done) { model.importTwitch(" cid ", " tok\n", done); });
    EXPECT_EQ(model.connectionMessage(), "Token validated and saved in keyring.");
    EXPECT_TRUE(model.twitchConnected());
    EXPECT_EQ(headerOf(h.http->requests().at(0), "Authorization"), "OAuth tok");
    EXPECT_EQ(keyring->read(kService, "twitch"), R"({"accessToken":"tok","clientID":"cid"})");
    EXPECT_EQ(twitch->fetches(), 2); // not due, checked again with the new token

    h.http->reply(kValidate, 401, "{}");
    // A refused token changes nothing that worked before: the keyring keeps the first token, and
    // no further Twitch check is made, so the count stays at 2.
    h.await([&](auto done) { model.importTwitch("cid", "bad", done); });
    EXPECT_EQ(model.connectionMessage(), "Access expired or was denied. Reconnect in Settings.");
    EXPECT_EQ(keyring->read(kService, "twitch"), R"({"accessToken":"tok","clientID":"cid"})");
    EXPECT_EQ(twitch->fetches(), 2);
}

TEST_F(DesktopModelTest, ACompletedDeviceSignInIsStoredAndChecksTwitchAgain) {
    auto twitch = std::make_shared<FakeAdapter>(Platform::twitch, 60, answerAll(LiveState::offline));
    h.adapters = {twitch};
    // The sleeper has to be in place before the start, like the adapters, as the model is built
    // from what the harness holds then.
    h.sleeper = std::make_shared<NoWait>();
    h.save({makeCreator(Platform::twitch, "mira")});
    AppModel& model = h.start();
    h.await([&](auto done) { model.refresh(true, done); });
    ASSERT_FALSE(model.twitchConnected());

    h.http->reply(
        "https://id.twitch.tv/oauth2/device", 200,
        R"({"device_code":"dc","user_code":"ABCD-EFGH","verification_uri":"https://www.twitch.tv/activate",)"
        R"("interval":5,"expires_in":1800})");
    // Replies for the same address are used in order. The first poll finds the approval pending,
    // and the second one gets the tokens.
    h.http->reply("https://id.twitch.tv/oauth2/token", 400, R"({"message":"authorization_pending"})");
    h.http->reply("https://id.twitch.tv/oauth2/token", 200, R"({"access_token":"at","refresh_token":"rt"})");
    h.http->reply(kValidate, 200, R"({"client_id":"cid","expires_in":5000})");
    std::vector<QString> lines;
    // Each change is recorded as it is signalled. The list must match exactly, so the pending poll
    // may not add a line of its own.
    QObject::connect(&model, &AppModel::connectionMessageChanged,
                     [&] { lines.push_back(model.connectionMessage()); });
    model.connectTwitch("cid");
    // This relies on connecting() being true as soon as connectTwitch() returns; otherwise the
    // wait would end before the sign-in had begun.
    ASSERT_TRUE(waitUntil([&] { return !model.connecting(); }));
    EXPECT_EQ(lines, (std::vector<QString>{"Requesting a secure sign-in code\u2026",
                                           "Enter ABCD-EFGH in Twitch. Waiting for approval\u2026",
                                           "Connected to Twitch."}));
    EXPECT_EQ(h.opener->opened(), std::vector<std::string>{"https://www.twitch.tv/activate"});
    EXPECT_TRUE(model.twitchConnected());
    // A device sign-in also stores the refresh token, which the entry of a pasted token does not
    // have.
    EXPECT_EQ(keyring->read(kService, "twitch"),
              R"({"accessToken":"at","clientID":"cid","refreshToken":"rt"})");
    EXPECT_EQ(twitch->fetches(), 2);

    AppModel& again = restart(); // the start-up check finds the stored sign-in
    ASSERT_TRUE(waitUntil([&] { return again.twitchConnected(); }));
}
