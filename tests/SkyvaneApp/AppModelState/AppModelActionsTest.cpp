// Adding, removing, muting and opening creators.
#include "SkyvaneCore/pages/WhatnotPageEvidence.h"
#include "SkyvaneCore/store/TrackingStore.h"
#include "tests/SkyvaneApp/AppModelState/AppModelHarness.h"
#include "tests/support/FakeAdapter.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace skyvane;
using namespace skyvane::test;

namespace {

const std::string kChannels = "https://api.kick.com/public/v1/channels";

// Builds a reply with a single channel. The same form serves the existence check and the live
// check, which differ here only in is_live.
std::string channel(const std::string& slug, bool live = false) {
    return R"({"data":[{"broadcaster_user_id":7,"slug":")" + slug + R"(","stream":{"is_live":)" +
           (live ? "true" : "false") + "}}]}";
}

// Only requests to the channels endpoint count, so other requests cannot shift the expected
// numbers.
int channelRequests(const ScriptedTransport& http) {
    int n = 0;
    for (const auto& r : http.requests())
        n += endpointOf(r.url) == kChannels;
    return n;
}

class AppModelActions : public ::testing::Test {
protected:
    // The token is stored before a test body runs, and so before h.start() brings up the model.
    void SetUp() override { h.secrets->write(kService, "kick", "tok"); }
    Harness h;
};

} // namespace

TEST_F(AppModelActions, RefusedHandlesAskNothing) {
    AppModel& model = h.start();
    // A handle of blanks alone is treated like an empty one, and both are refused before a request
    // is made.
    for (const char* handle : {"", "   "}) {
        EXPECT_FALSE(h.add(Platform::kick, handle));
        EXPECT_EQ(model.message(), "Enter a creator username, not a full URL.");
    }
    EXPECT_TRUE(h.http->requests().empty());
}

TEST_F(AppModelActions, AddChecksTheAccountSavesItAndWaitsForItsFirstCheck) {
    AppModel& model = h.start();
    h.http->reply(kChannels, 200, channel("mira"));       // the existence check
    h.http->reply(kChannels, 200, channel("mira", true)); // the first check
    std::optional<bool> added;
    // The typed "@Mira " becomes "mira": the at sign, the blank at the end and the capital letter
    // are dropped before the handle is shown or saved.
    model.add(Platform::kick, "@Mira ", "Mira", [&](bool ok) {
        added = ok;
        // Both channel requests are made by now, so the callback waits for the first check and not
        // just for the save.
        EXPECT_EQ(channelRequests(*h.http), 2); // the refresh has returned
    });
    // This line is set before add() returns, with no event loop turn in between.
    EXPECT_EQ(model.message(), "Checking @mira on Kick\u2026");
    ASSERT_TRUE(waitUntil([&] { return added.has_value(); }));
    EXPECT_TRUE(*added);
    EXPECT_EQ(model.message(), "Found @mira on Kick. Added to your list.");
    ASSERT_EQ(h.savedCreators().size(), 1u);
    EXPECT_EQ(h.savedCreators()[0].handle, "mira");
    ASSERT_EQ(model.snapshot().creators.size(), 1u);
    // Only the second reply says live, so this state comes from the first check and not from the
    // existence check.
    EXPECT_EQ(model.snapshot().creators[0].observation.state, LiveState::live);
}

TEST_F(AppModelActions, DuplicateIsRefusedAfterTheExistenceCheck) {
    h.save({makeCreator(Platform::kick, "mira")});
    AppModel& model = h.start();
    h.http->reply(kChannels, 200, channel("mira"));
    EXPECT_FALSE(h.add(Platform::kick, "mira"));
    // One request means that the account was looked up before the duplicate was noticed, and that
    // no first check followed.
    EXPECT_EQ(channelRequests(*h.http), 1);
    EXPECT_EQ(model.message(), "You already track that creator.");
    EXPECT_EQ(h.savedCreators().size(), 1u);
}

TEST_F(AppModelActions, AccountsNotFoundOrNotVerifiedAreNotAdded) {
    struct Case {
        Platform platform;
        std::string handle;
        std::string reply; // empty: no request expected
        std::string message;
    };
    // The empty data list is a definite answer, so that message says the account was not found.
    // The other two cases get no answer at all and must not claim that the account is missing.
    const std::vector<Case> cases = {
        {Platform::kick, "ghost", R"({"data":[]})",
         "No account found for @ghost on Kick. Check the spelling and selected platform. Nothing was added."},
        {Platform::tiktok, "mira", "",
         "Couldn\u2019t verify @mira on TikTok. The platform may need a connection, block this check, or not "
         "support verification yet. This doesn\u2019t mean the account is missing. Nothing was added."},
        {Platform::youtube, "UCabcdefghijklmnopqrstuv", "",
         "Couldn\u2019t verify @UCabcdefghijklmnopqrstuv on YouTube. The platform may need a connection, "
         "block "
         "this check, or not support verification yet. This doesn\u2019t mean the account is missing. "
         "Nothing "
         "was added."},
    };
    AppModel& model = h.start();
    for (const auto& c : cases) {
        if (!c.reply.empty())
            h.http->reply(kChannels, 200, c.reply);
        EXPECT_FALSE(h.add(c.platform, c.handle)) << c.handle;
        EXPECT_EQ(model.message().toStdString(), c.message);
    }
    // Nothing was saved before this test, so even an empty tracking file would show that a refused
    // add had written something.
    EXPECT_FALSE(std::filesystem::exists(h.trackingFile()));
}

TEST_F(AppModelActions, OnlyAnHttpsAvatarIsKept) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"https://images.whatnot.com/a.png", "https://images.whatnot.com/a.png"},
        {"http://images.whatnot.com/a.png", std::nullopt},
        {"HTTPS://images.whatnot.com/a.png", std::nullopt},
    };
    AppModel& model = h.start();
    int n = 0;
    for (const auto& [avatar, kept] : cases) {
        // Each case uses a new handle, because a repeated one would be refused as already tracked.
        const std::string handle = "seller" + std::to_string(++n);
        WhatnotPageEvidence page;
        page.profileHandle = handle;
        page.profileLoaded = true;
        page.avatarURL = avatar;
        h.pages.page("https://www.whatnot.com/user/" + handle, page.encode());
        ASSERT_TRUE(h.add(Platform::whatnot, handle)) << model.message().toStdString();
        EXPECT_EQ(h.savedCreators().back().avatarURL, kept) << avatar;
        EXPECT_EQ(model.snapshot().creators.back().creator.avatarURL, kept);
    }
}

TEST_F(AppModelActions, RemovalHidesAtOnceAndUpdatesBothFiles) {
    const Creator mira = makeCreator(Platform::kick, "mira"), sam = makeCreator(Platform::kick, "sam");
    h.save({mira, sam});
    AppModel& model = h.start();

    bool first = false, second = false;
    model.remove(mira.id, [&] { first = true; });
    // The repeated call reports back before it returns, without waiting for the removal that the
    // first call started.
    model.remove(mira.id, [&] { second = true; });
    EXPECT_TRUE(second); // the removal in progress is not started twice
    // The row is already hidden here, before the wait for the removal to complete.
    EXPECT_EQ(model.sortedCreators().size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return first; }));

    EXPECT_EQ(h.savedCreators(), std::vector<Creator>{sam});
    ASSERT_EQ(model.snapshot().creators.size(), 1u);
    // The state file is read right after the first callback, so that callback may come only once
    // both files are up to date.
    std::ifstream state(h.stateFile());
    const std::string text((std::istreambuf_iterator<char>(state)), {});
    EXPECT_EQ(text.find(mira.id.string()), std::string::npos);
    EXPECT_NE(text.find(sam.id.string()), std::string::npos);
}

TEST_F(AppModelActions, FailedRemovalBringsTheRowBack) {
    const Creator mira = makeCreator(Platform::kick, "mira");
    h.save({mira});
    AppModel& model = h.start();
    // The file is blocked after the start, so the model has loaded the creator and only the later
    // save fails.
    h.block(h.trackingFile());
    bool done = false;
    model.remove(mira.id, [&] { done = true; });
    EXPECT_TRUE(model.sortedCreators().empty());
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(model.message(),
              "Couldn\u2019t save this removal. The creator is still in your list. Please try again.");
    ASSERT_EQ(model.sortedCreators().size(), 1u);
    EXPECT_EQ(model.sortedCreators()[0].creator.id, mira.id);
}

TEST_F(AppModelActions, RemovalWhoseExportFailsStandsAndItsLineClearsOnTheNextCleanPass) {
    const Creator mira = makeCreator(Platform::kick, "mira"), sam = makeCreator(Platform::kick, "sam");
    h.adapters = {std::make_shared<FakeAdapter>(Platform::kick, 60, answerAll(LiveState::offline))};
    h.save({mira, sam});
    AppModel& model = h.start();
    // Only the state file is blocked. The tracking file can still be saved, so the removal holds
    // and just the export is left to be retried.
    h.block(h.stateFile());
    h.await([&](auto done) { model.remove(mira.id, done); });
    EXPECT_EQ(model.message(),
              "Your creator was removed, but Stream Deck hasn\u2019t updated yet. Retrying automatically.");
    EXPECT_EQ(h.savedCreators(), std::vector<Creator>{sam});

    h.unblock(h.stateFile());
    // This pass can write the state file again, and that success must also take the warning away.
    // A null message means that there is nothing to show.
    h.await([&](auto done) { model.refresh(true, done); });
    EXPECT_TRUE(model.message().isNull());
}

TEST_F(AppModelActions, MutingSetsTheOppositeOfWhatTheRowShows) {
    const Creator mira = makeCreator(Platform::kick, "mira");
    h.save({mira});
    AppModel& model = h.start();
    // This is a copy, so it keeps saying "on" after the model has changed.
    const CreatorSnapshot shown = model.snapshot().creators.at(0);
    ASSERT_TRUE(shown.creator.notifications);

    h.await([&](auto done) { model.toggleNotifications(shown, done); });
    EXPECT_FALSE(h.savedCreators()[0].notifications);
    EXPECT_FALSE(model.snapshot().creators[0].creator.notifications);
    // The new value comes from the row passed in and not from the saved one. Two clicks on the
    // same "on" row both ask for "off", so the second does not undo the first.
    h.await([&](auto done) { model.toggleNotifications(shown, done); }); // a stale row still says "on"
    EXPECT_FALSE(h.savedCreators()[0].notifications);

    h.block(h.trackingFile());
    // The current row says "off", so this asks for "on". The save fails, and the snapshot must
    // keep the saved value.
    h.await([&](auto done) { model.toggleNotifications(model.snapshot().creators[0], done); });
    EXPECT_FALSE(model.message().isNull());
    EXPECT_FALSE(model.snapshot().creators[0].creator.notifications);
}

TEST_F(AppModelActions, OpenUsesTheStreamLinkElseTheProfileAndRefusesForeignHosts) {
    AppModel& model = h.start();
    const Creator mira = makeCreator(Platform::twitch, "mira");
    CreatorSnapshot live{mira, Observation::make(LiveState::live, h.now(), 180)};
    live.observation.streamURL = "https://www.twitch.tv/mira";
    // This observation has no stream link, so opening it must lead to the profile.
    CreatorSnapshot offline{mira, Observation::make(LiveState::offline, h.now(), 180)};
    CreatorSnapshot foreign = live;
    // The link is well formed and uses https, but its host belongs to another platform than the
    // Twitch creator.
    foreign.observation.streamURL = "https://www.youtube.com/watch?v=x";

    model.open(live);
    model.open(offline);
    EXPECT_EQ(h.opener->opened(),
              (std::vector<std::string>{"https://www.twitch.tv/mira", mira.profileURL()}));
    EXPECT_TRUE(model.message().isNull());
    model.open(foreign);
    // The count stays at 2, so the refused link was not replaced by the profile link either.
    EXPECT_EQ(h.opener->opened().size(), 2u);
    EXPECT_EQ(model.message(), "The platform returned an invalid stream link.");
}
