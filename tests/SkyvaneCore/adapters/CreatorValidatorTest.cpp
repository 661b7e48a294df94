/*
 * Runs CreatorValidator against scripted HTTP replies and scripted page reads, and checks which
 * verdict and avatar each answer leads to. A test queues replies under an endpoint URL, calls
 * validate for the verdict alone or resolve for the verdict plus avatar, then inspects the
 * recorded requests. Credentials come from the fixture's fields at call time, so a test can change
 * them between calls. A notFound verdict needs a well-formed answer that says so; failed,
 * mismatched or malformed answers give unverified.
 */
#include "SkyvaneCore/adapters/CreatorValidator.h"

#include "SkyvaneCore/http/AdapterError.h"
#include "SkyvaneCore/pages/WhatnotPageEvidence.h"
#include "tests/support/ScriptedPageReader.h"
#include "tests/support/ScriptedTransport.h"

#include <atomic>
#include <gtest/gtest.h>

using namespace skyvane;
using skyvane::test::headerOf;
using skyvane::test::queryOf;
using skyvane::test::ScriptedPageReader;
using skyvane::test::ScriptedTransport;
using V = CreatorValidation;

namespace {

// Replies are scripted under the bare endpoint, without the query string; queryOf checks the query
// separately.
const std::string kUsers = "https://api.twitch.tv/helix/users";
const std::string kChannels = "https://www.googleapis.com/youtube/v3/channels";
const std::string kKick = "https://api.kick.com/public/v1/channels";
// Letter case matters here: YouTubeVerdicts also sends back this id in lower case, and that must
// not count as the same channel.
const std::string kChannelID = "UCaaaaaaaaaaaaaaaaaaaaaa";

// GoogleTest builds a new fixture object for each test, so queued replies, recorded calls and
// changed credentials do not carry over.
class CreatorValidatorTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedTransport> http = std::make_shared<ScriptedTransport>();
    ScriptedPageReader pages;
    // The third field may stay empty: TwitchVerdicts reaches found with just the client ID and
    // token.
    TwitchCredentials twitch{"client", "token", std::nullopt};
    // Tests use three states: a value, an empty string that the provider hands over as it is, and
    // nullopt, which makes the provider throw notConnected.
    std::optional<std::string> key = "secret";
    // Shared by both providers, so zero proves that no credential of either kind was asked for.
    std::atomic<int> providerCalls{0};

    // Declared last because its initializers use http and pages, and members are initialized in
    // declaration order. Both lambdas capture this, so they read twitch and key when called, not
    // when the validator is built.
    CreatorValidator validator{http,
                               [this] {
                                   ++providerCalls;
                                   return twitch;
                               },
                               [this](Platform, const std::string&) {
                                   ++providerCalls;
                                   if (!key)
                                       throw AdapterError::notConnected();
                                   return *key;
                               },
                               pages.reader()};

    static Creator make(Platform p, const std::string& handle) {
        return Creator::create(Uuid::random(), p, handle, "", true);
    }
};

// These platforms have no lookup, so the answer must come back before any credential, request or
// page read.
TEST_F(CreatorValidatorTest, PlatformsWithoutACheckAskNothing) {
    for (Platform p : {Platform::poshmark, Platform::tiktok}) {
        EXPECT_EQ(validator.resolve(make(p, "kim")),
                  (CreatorValidator::Resolution{V::unverified, std::nullopt}));
    }
    EXPECT_EQ(providerCalls, 0);
    EXPECT_TRUE(http->requests().empty());
    EXPECT_TRUE(pages.calls().empty());
}

// An empty data list means notFound, while a body without data proves nothing. A returned user
// must also carry the requested login, ignoring case: Kim matches kim, someone does not.
TEST_F(CreatorValidatorTest, TwitchVerdicts) {
    const struct {
        std::string body;
        V verdict;
    } cases[] = {
        {R"({"data":[]})", V::notFound},
        {R"({"data":[{"id":"1","login":"someone","display_name":"S","profile_image_url":"https://x/y.png"}]})",
         V::unverified},
        {R"({"data":[{"id":"1","login":"Kim","display_name":"Kim","profile_image_url":"https://x/y.png"}]})",
         V::found},
        {R"({"nodata":[]})", V::unverified},
    };
    for (const auto& c : cases) {
        http->reply(kUsers, 200, c.body);
        EXPECT_EQ(validator.validate(make(Platform::twitch, "kim")), c.verdict) << c.body;
    }
    const auto sent = http->requests().front();
    EXPECT_EQ(queryOf(sent.url), (std::vector<std::pair<std::string, std::string>>{{"login", "kim"}}));
    EXPECT_EQ(headerOf(sent, "Client-Id"), "client");
    EXPECT_EQ(headerOf(sent, "Authorization"), "Bearer token");
    // A 401 speaks about the credentials, not the user, so it must not turn into notFound.
    http->reply(kUsers, 401, "{}");
    EXPECT_EQ(validator.validate(make(Platform::twitch, "kim")), V::unverified);
}

// One blank field is enough to stop the lookup, even with the token still set.
TEST_F(CreatorValidatorTest, TwitchWithoutFullCredentialsSendsNothing) {
    twitch.clientID.clear();
    EXPECT_EQ(validator.validate(make(Platform::twitch, "kim")), V::unverified);
    EXPECT_TRUE(http->requests().empty());
}

// A found user costs two requests to the same endpoint: the first settles the verdict, the second
// supplies the avatar.
TEST_F(CreatorValidatorTest, TwitchAvatarLookup) {
    const std::string found =
        R"({"data":[{"id":"1","login":"kim","display_name":"Kim","profile_image_url":"https://static-cdn.jtvnw.net/kim.png"}]})";
    http->reply(kUsers, 200, found);
    http->reply(kUsers, 200, found);
    EXPECT_EQ(validator.resolve(make(Platform::twitch, "kim")),
              (CreatorValidator::Resolution{V::found, "https://static-cdn.jtvnw.net/kim.png"}));
    // The first reply already holds an image URL, but the avatar is taken from the second. When
    // that one fails with a 500, the verdict stays found and the avatar is empty.
    http->reply(kUsers, 200, found);
    http->reply(kUsers, 500, "{}");
    EXPECT_EQ(validator.resolve(make(Platform::twitch, "kim")),
              (CreatorValidator::Resolution{V::found, std::nullopt}));
    // Two resolves at two requests each.
    EXPECT_EQ(http->requests().size(), 4u);
}

// Unlike the Twitch login, the channel id is compared with its letter case, so the lower-case copy
// is unverified. A reply without items is also unverified, because only an empty list says that
// the channel is missing.
TEST_F(CreatorValidatorTest, YouTubeVerdicts) {
    const struct {
        std::string body;
        V verdict;
    } cases[] = {
        {R"({"items":[]})", V::notFound},
        {R"({"items":[{"id":"ucaaaaaaaaaaaaaaaaaaaaaa"}]})", V::unverified},
        {R"({"kind":"youtube#channelListResponse"})", V::unverified},
        {R"({"items":[{"id":"UCaaaaaaaaaaaaaaaaaaaaaa"}]})", V::found},
    };
    for (const auto& c : cases) {
        http->reply(kChannels, 200, c.body);
        EXPECT_EQ(validator.validate(make(Platform::youtube, kChannelID)), c.verdict) << c.body;
    }
    EXPECT_EQ(queryOf(http->requests().front().url),
              (std::vector<std::pair<std::string, std::string>>{
                  {"part", "id"}, {"id", kChannelID}, {"key", "secret"}}));
    // An empty key stops the check before sending, so the count stays at the four requests of the
    // loop.
    key = "";
    EXPECT_EQ(validator.validate(make(Platform::youtube, kChannelID)), V::unverified);
    EXPECT_EQ(http->requests().size(), 4u);
}

// Trouble with the second reply costs only the avatar, never the found verdict. One thumbnail of
// the wrong type voids the whole set: with high as a plain string, the valid default URL is not
// used either.
TEST_F(CreatorValidatorTest, YouTubeAvatarLookup) {
    const std::string found = R"({"items":[{"id":"UCaaaaaaaaaaaaaaaaaaaaaa"}]})";
    const struct {
        std::string snippet;
        std::optional<std::string> avatar;
    } cases[] = {
        {R"({"items":[{"snippet":{"thumbnails":{"default":{"url":"https://yt3.ggpht.com/a.jpg"},"high":{"url":"h"}}}}]})",
         "https://yt3.ggpht.com/a.jpg"},
        {R"({"items":[{"snippet":{"title":"no thumbnails"}}]})", std::nullopt},
        {R"({"items":[{"snippet":{"thumbnails":{"default":{"url":"https://a/b.jpg"},"high":"x"}}}]})",
         std::nullopt},
        {R"({"items":[]})", std::nullopt},
        {"not json", std::nullopt},
    };
    // Queue order matters: the id reply is consumed first, then the snippet reply.
    for (const auto& c : cases) {
        http->reply(kChannels, 200, found);
        http->reply(kChannels, 200, c.snippet);
        EXPECT_EQ(validator.resolve(make(Platform::youtube, kChannelID)),
                  (CreatorValidator::Resolution{V::found, c.avatar}))
            << c.snippet;
    }
    EXPECT_EQ(queryOf(http->requests().back().url),
              (std::vector<std::pair<std::string, std::string>>{
                  {"part", "snippet"}, {"id", kChannelID}, {"key", "secret"}}));
}

// The form of the handle picks the query: all digits go out as broadcaster_user_id, other handles
// as slug. The reply must match in full, so 12 does not match 123 and kim does not match KimLive,
// while kimlive does, since case is ignored.
TEST_F(CreatorValidatorTest, KickVerdicts) {
    const std::string channel123 =
        R"({"data":[{"broadcaster_user_id":123,"slug":"KimLive","stream":{"is_live":false}}]})";
    const struct {
        std::string handle;
        std::string body;
        V verdict;
        const char* queryName;
    } cases[] = {
        {"123", channel123, V::found, "broadcaster_user_id"},
        {"12", channel123, V::unverified, "broadcaster_user_id"},
        {"kimlive", channel123, V::found, "slug"},
        {"kim", channel123, V::unverified, "slug"},
        {"kim", R"({"data":[]})", V::notFound, "slug"},
    };
    for (const auto& c : cases) {
        http->reply(kKick, 200, c.body);
        EXPECT_EQ(validator.resolve(make(Platform::kick, c.handle)),
                  (CreatorValidator::Resolution{c.verdict, std::nullopt}))
            << c.handle;
        const auto sent = http->requests().back();
        EXPECT_EQ(queryOf(sent.url),
                  (std::vector<std::pair<std::string, std::string>>{{c.queryName, c.handle}}));
        EXPECT_EQ(headerOf(sent, "Authorization"), "Bearer secret");
    }
    EXPECT_EQ(http->requests().size(), 5u); // found asks for no avatar
    // With no key the provider throws notConnected; validate turns that into unverified instead of
    // letting it escape, and sends nothing.
    key.reset();
    EXPECT_EQ(validator.validate(make(Platform::kick, "kim")), V::unverified);
    EXPECT_EQ(http->requests().size(), 5u);
}

// Only a numeric handle can be looked up, and the id in the reply must equal it. A 404 gives
// unverified rather than notFound.
TEST_F(CreatorValidatorTest, FacebookVerdicts) {
    const std::string page = "https://graph.facebook.com/v26.0/1234567890";
    http->reply(page, 200, R"({"id":"1234567890","name":"Kim's Page"})");
    EXPECT_EQ(validator.resolve(make(Platform::facebook, "1234567890")),
              (CreatorValidator::Resolution{V::found, std::nullopt}));
    const auto sent = http->requests().back();
    EXPECT_EQ(queryOf(sent.url), (std::vector<std::pair<std::string, std::string>>{{"fields", "id,name"}}));
    EXPECT_EQ(headerOf(sent, "Authorization"), "Bearer secret");
    http->reply(page, 200, R"({"id":"999"})");
    EXPECT_EQ(validator.validate(make(Platform::facebook, "1234567890")), V::unverified);
    http->reply(page, 404, R"({"error":{}})");
    EXPECT_EQ(validator.validate(make(Platform::facebook, "1234567890")), V::unverified);
    // A named handle sends no request, which is why the count below is three and not four.
    EXPECT_EQ(validator.validate(make(Platform::facebook, "kimspage")), V::unverified);
    EXPECT_EQ(http->requests().size(), 3u);
}

// Whatnot is judged from page evidence alone. A challenge outranks notFound, and found needs both
// a loaded profile and the same handle, ignoring case.
TEST_F(CreatorValidatorTest, WhatnotVerdictsFromTheProfilePage) {
    const auto kim = make(Platform::whatnot, "kim");
    auto evidence = [](bool loaded, const std::string& handle, std::optional<bool> notFound, bool challenge) {
        WhatnotPageEvidence e;
        e.profileHandle = handle;
        e.profileLoaded = loaded;
        e.notFound = notFound;
        e.challenge = challenge;
        // Set in every case, so an empty avatar in the expected answers shows that the URL is
        // passed on only with found.
        e.avatarURL = "https://images.whatnot.com/kim.jpg";
        return e.encode();
    };
    const struct {
        std::string page;
        CreatorValidator::Resolution answer;
    } cases[] = {
        {evidence(false, "", true, true), {V::unverified, std::nullopt}},
        {evidence(false, "", true, false), {V::notFound, std::nullopt}},
        {evidence(true, "someone", std::nullopt, false), {V::unverified, std::nullopt}},
        {evidence(false, "kim", std::nullopt, false), {V::unverified, std::nullopt}},
        {evidence(true, "KIM", false, false), {V::found, "https://images.whatnot.com/kim.jpg"}},
        {"{}", {V::unverified, std::nullopt}},
    };
    // Scripting the page again replaces the earlier evidence, and one scripted page serves both
    // reads of the pair.
    for (const auto& c : cases) {
        pages.page(kim.profileURL(), c.page);
        EXPECT_EQ(validator.resolve(kim), c.answer) << c.page;
        EXPECT_EQ(validator.validate(kim), c.answer.validation) << c.page;
    }
    // A page read that throws ends as unverified; the exception does not reach the caller.
    pages.fail(kim.profileURL(), std::make_exception_ptr(AdapterError::invalidResponse()));
    EXPECT_EQ(validator.resolve(kim).validation, V::unverified);
    for (const auto& call : pages.calls()) {
        EXPECT_EQ(call.url, "https://www.whatnot.com/user/kim");
        EXPECT_EQ(call.platform, Platform::whatnot);
    }
    // Six cases with two reads each, plus the failed read, make 13. Unlike Twitch and YouTube, a
    // found profile needs no second read for its avatar.
    EXPECT_EQ(pages.calls().size(), 13u); // one read per answer
    EXPECT_TRUE(http->requests().empty());
}

} // namespace
