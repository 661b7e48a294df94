/*
 * Pins down which of three ways a Whatnot fetch takes: the seller API when a token is stored, the
 * pages when only the setting is on, and otherwise the profile link with the state unsupported.
 * The fixture scripts the secret store, the transport and the page reader, and check() infers the
 * way from which of the last two recorded new calls. Each fetch goes through a newly built
 * integration over the same shared doubles, so a token or setting changed between fetches must
 * show at the next one. The last test covers the stored user default by itself.
 */
#include "SkyvaneApp/AppModel/WhatnotIntegration.h"

#include "SkyvaneApp/Credentials/VaultError.h"
#include "SkyvaneCore/http/AdapterError.h"
#include "SkyvaneCore/pages/WhatnotPageEvidence.h"
#include "tests/SkyvaneApp/Credentials/MemorySecretStore.h"
#include "tests/support/ScriptedPageReader.h"
#include "tests/support/ScriptedTransport.h"

#include <QSettings>
#include <atomic>
#include <gtest/gtest.h>

using namespace skyvane;
using skyvane::test::MemorySecretStore;
using skyvane::test::ScriptedPageReader;
using skyvane::test::ScriptedTransport;

namespace {

const std::string kService = "com.mossgateapplications.skyvane";
const std::string kGraphQL = "https://api.whatnot.com/seller-api/graphql";
const std::string kShow = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
const TimePoint kNow = fromEpochSeconds(1'800'000'000);

Creator whatnot(const std::string& handle) {
    return Creator::create(Uuid::random(), Platform::whatnot, handle, handle, true);
}

std::string sellerReply() {
    return R"({"data":{"me":{"username":"cardbarn","displayName":"Card Barn"},"livestreams":{"pageInfo":)"
           R"({"hasNextPage":false},"edges":[{"node":{"id":"S1","title":"Breaks","status":"PLAYING"}}]}}})";
}

// The show link ends in kShow, which is the session ID expected from a page check. It differs from
// the S1 of the seller reply, so the ID alone tells the two sources apart.
std::string livePage(const std::string& handle) {
    WhatnotPageEvidence e;
    e.profileHandle = handle;
    e.profileLoaded = true;
    e.liveBadge = true;
    e.liveShows = {{"https://www.whatnot.com/live/" + kShow, "Live · 12", "Cards night"}};
    return e.encode();
}

enum class Way { seller, pages, shortcuts };

class WhatnotIntegrationTest : public ::testing::Test {
protected:
    // The body runs after all members are initialised, so creators is filled here although it is
    // declared last.
    WhatnotIntegrationTest() {
        for (const auto& c : creators)
            pages.page(c.profileURL(), livePage(c.handle));
    }
    WhatnotIntegration integration() {
        return WhatnotIntegration(
            Platform::whatnot, 120,
            {.secrets = secrets, .http = http, .readPage = pages.reader(), .checkLiveShows = [this] {
                 // The setting is handed over as a callable that reads the member when asked, not
                 // as a value copied at construction. It captures this, so the integration must
                 // not outlive the fixture.
                 return checkLiveShows.load();
             }});
    }
    void storeToken(std::string_view token) { secrets->write(kService, "whatnot", token); }

    // Which way a check went, judged by what it touched and returned.
    Way check() {
        // The doubles keep their history over all steps of a test, so only growth during this
        // fetch says what it touched.
        const std::size_t requestsBefore = http->requests().size(), readsBefore = pages.calls().size();
        // A reply is scripted only when a token is stored, which is just when a seller request is
        // expected.
        if (secrets->read(kService, "whatnot"))
            http->reply(kGraphQL, 200, sellerReply());
        const auto result = integration().fetch(creators, kNow, {});
        EXPECT_EQ(result.size(), creators.size());
        const bool requested = http->requests().size() > requestsBefore;
        const bool read = pages.calls().size() > readsBefore;
        // One fetch may use the API or the pages, but not both. A seller fetch that also fell back
        // to the pages would fail here.
        EXPECT_FALSE(requested && read);
        // The first creator is cardbarn, the account named in the seller reply, so it is live on
        // both the seller and the page way.
        const auto& first = result.at(creators[0].id);
        if (requested) {
            EXPECT_EQ(first.state, LiveState::live);
            EXPECT_EQ(first.sessionID, "S1");
            return Way::seller;
        }
        if (read) {
            EXPECT_EQ(first.state, LiveState::live);
            EXPECT_EQ(first.sessionID, kShow);
            return Way::pages;
        }
        // With nothing touched, each creator still needs an entry, stamped with the time passed to
        // fetch.
        for (const auto& c : creators) {
            EXPECT_EQ(result.at(c.id).state, LiveState::unsupported);
            EXPECT_EQ(result.at(c.id).streamURL, c.profileURL());
            EXPECT_EQ(result.at(c.id).checkedAt, kNow);
        }
        return Way::shortcuts;
    }

    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<ScriptedTransport> http = std::make_shared<ScriptedTransport>();
    ScriptedPageReader pages;
    std::atomic<bool> checkLiveShows{false};
    std::vector<Creator> creators{whatnot("cardbarn"), whatnot("kim")};
};

TEST_F(WhatnotIntegrationTest, EachCheckGoesTheWayTheTokenAndSettingSayNow) {
    const struct {
        std::optional<std::string> token;
        bool checkLiveShows;
        Way way;
    } steps[] = {
        {std::nullopt, false, Way::shortcuts},
        {std::nullopt, true, Way::pages},
        {"seller-token", true, Way::seller}, // the token wins over the setting
        {"seller-token", false, Way::seller},
        {std::nullopt, true, Way::pages}, // token removed: back to the pages
        {std::nullopt, false, Way::shortcuts},
    };
    for (const auto& step : steps) {
        // Each step sets both inputs, so the table reads as a sequence: the token written in the
        // third step is removed again in the fifth.
        step.token ? storeToken(*step.token) : secrets->remove(kService, "whatnot");
        checkLiveShows = step.checkLiveShows;
        EXPECT_EQ(check(), step.way) << (step.token ? "token" : "no token") << " " << step.checkLiveShows;
    }
}

TEST_F(WhatnotIntegrationTest, SellerPathReadsTheTokenWhenItAsks) {
    storeToken("seller-token");
    http->reply(kGraphQL, 200, sellerReply());
    integration().fetch(creators, kNow, {});
    ASSERT_EQ(http->requests().size(), 1u);
    // The token was stored before this integration was built, and it must reach the request as a
    // bearer header.
    EXPECT_EQ(test::headerOf(http->requests()[0], "Authorization"), "Bearer seller-token");
}

TEST_F(WhatnotIntegrationTest, AnEmptyTokenStaysWithTheSellerAdapter) {
    storeToken("");
    // The setting is on, so the pages would be open to a fetch without a token. The error with no
    // page read shows that a stored entry alone keeps the fetch on the seller way.
    checkLiveShows = true;
    const auto error = test::adapterErrorOf([&] { integration().fetch(creators, kNow, {}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AdapterError::Kind::notConnected);
    EXPECT_TRUE(pages.calls().empty());
}

TEST_F(WhatnotIntegrationTest, AKeychainFailureFailsTheWholeCheck) {
    checkLiveShows = true;
    secrets->failWith(-25293);
    // The store's error must leave fetch as it is. Taking it for an absent token would send this
    // check to the pages, since the setting is on.
    EXPECT_THROW(integration().fetch(creators, kNow, {}), VaultError);
    EXPECT_TRUE(pages.calls().empty());
    EXPECT_TRUE(http->requests().empty());
}

TEST_F(WhatnotIntegrationTest, PagesReportEachCreatorOnTheWayAndThePlainCheckMatches) {
    checkLiveShows = true;
    std::mutex mutex;
    std::vector<Uuid> reported;
    const auto progressive = integration().fetch(creators, kNow,
                                                 [&](const Uuid& id, const Observation&) {
                                                     // The lock keeps the vector whole even if results
                                                     // are reported from more than one thread.
                                                     std::lock_guard lock(mutex);
                                                     reported.push_back(id);
                                                 },
                                                 {});
    // Comparing sets leaves the order of the reports open.
    EXPECT_EQ(std::set<Uuid>(reported.begin(), reported.end()),
              (std::set<Uuid>{creators[0].id, creators[1].id}));

    const auto plain = integration().fetch(creators, kNow, {});
    ASSERT_EQ(plain.size(), progressive.size());
    for (const auto& c : creators) {
        auto a = plain.at(c.id), b = progressive.at(c.id);
        a.checkedAt = b.checkedAt = {}; // each read ends at its own moment
        a.expiresAt = b.expiresAt = {};
        EXPECT_EQ(a, b);
    }
}

TEST_F(WhatnotIntegrationTest, SellerAndShortcutsReportNothingOnTheWay) {
    int reports = 0;
    const auto count = [&](const Uuid&, const Observation&) { ++reports; };
    // No token is stored and the setting is still off, so this first fetch takes the shortcuts
    // way.
    integration().fetch(creators, kNow, count, {});
    storeToken("seller-token");
    http->reply(kGraphQL, 200, sellerReply());
    integration().fetch(creators, kNow, count, {});
    EXPECT_EQ(reports, 0);
}

TEST(WhatnotExperimentDefault, ReadsTheUserDefaultAtEachCall) {
    QSettings defaults(QStringLiteral("Mossgate Applications"), QStringLiteral("Skyvane"));
    // The key is removed first, so the next expectation sees the answer for a missing key and not
    // a value left by an earlier run.
    defaults.remove(QStringLiteral("whatnotExperiment"));
    EXPECT_FALSE(WhatnotIntegration::standardWhatnotExperiment());
    defaults.setValue(QStringLiteral("whatnotExperiment"), true);
    EXPECT_TRUE(WhatnotIntegration::standardWhatnotExperiment());
    defaults.setValue(QStringLiteral("whatnotExperiment"), false);
    EXPECT_FALSE(WhatnotIntegration::standardWhatnotExperiment());
}

} // namespace
