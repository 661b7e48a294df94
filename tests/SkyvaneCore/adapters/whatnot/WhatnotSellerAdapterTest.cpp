/*
 * Checks that a seller's own show list, fetched page by page over GraphQL with a token, becomes a
 * status for the creators it covers. Replies come from fixture files or small JSON helpers, are
 * queued on a scripted transport and are played back in order; the tests then look at the
 * observations and at the requests sent. A well-formed but inconclusive list yields unknown, while
 * a broken reply or a change of account makes the whole fetch throw. The last test repeats the
 * paging over HTTP against a loopback server.
 */
#include "SkyvaneCore/adapters/whatnot/WhatnotSellerAdapter.h"

#include "SkyvaneCore/base/IsoDate.h"
#include "SkyvaneCore/http/AdapterError.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/LoopbackRedirectTransport.h"
#include "tests/support/ScriptedTransport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace skyvane;
using skyvane::test::adapterErrorOf;
using skyvane::test::ScriptedTransport;

namespace {

const std::string kGraphQL = "https://api.whatnot.com/seller-api/graphql";
// Compared with the sent query character for character. The pieces join without line breaks, so
// even a change of layout in the adapter's query shows up here.
const std::string kQuery =
    "query Skyvane($after:String){me{username displayName} livestreams(first:100,after:$after,reverse:true)"
    "{pageInfo{hasNextPage endCursor} edges{node{id title status endedAt visibility}}}}";
const TimePoint kNow = *parseIsoDate("2026-01-01T12:00:00Z");

std::string fixture(const std::string& name) {
    return test::fixtureText(SKYVANE_FIXTURES, "whatnot-seller/" + name);
}

Creator whatnot(const std::string& handle) {
    return Creator::create(Uuid::random(), Platform::whatnot, handle, "", true);
}

// One page of the account "CardBarn" holding the given edges.
std::string pageOf(const std::string& edges, bool hasNext = false, const char* cursor = nullptr,
                   const std::string& username = "CardBarn") {
    // A null cursor leaves endCursor out, which lets a case announce a next page without saying
    // where it starts.
    nlohmann::json info = {{"hasNextPage", hasNext}};
    if (cursor)
        info["endCursor"] = cursor;
    // edges and username go in as raw text without escaping. edges must be JSON objects joined by
    // commas; an empty string gives an empty list.
    return R"({"data":{"me":{"username":")" + username +
           R"(","displayName":"Card Barn"},"livestreams":{"pageInfo":)" + info.dump() + R"(,"edges":[)" +
           edges + "]}}}";
}

std::string show(const std::string& id, const char* status, const char* endedAt = nullptr) {
    nlohmann::json node = {{"id", id}, {"title", "Show " + id}};
    // A null status or endedAt leaves its key out instead of writing a JSON null, so a missing
    // field can be tested apart from one of the wrong type.
    if (status)
        node["status"] = status;
    if (endedAt)
        node["endedAt"] = endedAt;
    return nlohmann::json({{"node", node}}).dump();
}

class WhatnotSellerAdapterTest : public ::testing::Test {
protected:
    // Builds a fresh adapter on the shared transport, so queued replies and recorded requests
    // carry over between calls. The token is copied into the lambda, which outlives this call; the
    // fixture is captured by pointer for the counter, so the adapter must not outlive it.
    WhatnotSellerAdapter adapter(std::string token = "seller-token") {
        return WhatnotSellerAdapter(transport, [this, token] {
            ++tokenCalls;
            return token;
        });
    }
    // Pass exactly as many pages as the fetch will read, because a leftover reply would be served
    // to the next fetch. The seller is cardbarn while the pages say CardBarn, so the lookup also
    // relies on case being ignored.
    Observation sellerAfter(const std::vector<std::string>& pages) {
        for (const auto& p : pages)
            transport->reply(kGraphQL, 200, p);
        const Creator seller = whatnot("cardbarn");
        return adapter().fetch({seller}, kNow, {}).at(seller.id);
    }
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    int tokenCalls = 0;
};

TEST_F(WhatnotSellerAdapterTest, PostsTheQueryAndFollowsTheCursor) {
    transport->reply(kGraphQL, 200, fixture("page-1.json"));
    transport->reply(kGraphQL, 200, fixture("page-2.json"));
    adapter().fetch({whatnot("cardbarn")}, kNow, {});
    const auto sent = transport->requests();
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& r : sent) {
        EXPECT_EQ(r.url, kGraphQL);
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.timeout, 20);
        EXPECT_EQ(test::headerOf(r, "Authorization"), "Bearer seller-token");
        EXPECT_EQ(test::headerOf(r, "Content-Type"), "application/json");
    }
    // The first request carries an empty variables object, not a null cursor. json::object() is
    // spelled out because empty braces would build a null.
    EXPECT_EQ(nlohmann::json::parse(sent[0].body),
              nlohmann::json({{"query", kQuery}, {"variables", nlohmann::json::object()}}));
    EXPECT_EQ(nlohmann::json::parse(sent[1].body),
              nlohmann::json({{"query", kQuery}, {"variables", {{"after", "YXJyYXljb25uZWN0aW9uOjk5"}}}}));
    // JSON escapes a line break inside a string, so a raw one could only come from an indented
    // dump.
    EXPECT_EQ(sent[0].body.find('\n'), std::string::npos);
}

TEST_F(WhatnotSellerAdapterTest, OnlyTheTokenOwnersAccountIsCovered) {
    transport->reply(kGraphQL, 200, fixture("page-1.json"));
    transport->reply(kGraphQL, 200, fixture("page-2.json"));
    const Creator seller = whatnot("cardbarn"), sameInOtherCase = whatnot("CARDBARN"),
                  other = whatnot("someone");
    const auto result = adapter().fetch({seller, sameInOtherCase, other}, kNow, {});
    // Three creators, still two requests: the list belongs to the token, so it is read once and
    // the result is shared out.
    EXPECT_EQ(transport->requests().size(), 2u);

    // Whole observations are compared, so a field left unset here must be unset in the result too.
    // Both spellings of the handle get the same lower-case link.
    Observation live = Observation::make(LiveState::live, kNow, 180);
    live.displayName = "Card Barn";
    live.streamURL = "https://www.whatnot.com/user/cardbarn";
    live.title = "Live now: rare pulls";
    live.sessionID = "TGl2ZVN0cmVhbTo5MDA0";
    live.message = "This creator is live. Click to open their profile.";
    EXPECT_EQ(result.at(seller.id), live);
    EXPECT_EQ(result.at(sameInOtherCase.id), live);

    Observation uncovered = Observation::make(LiveState::unsupported, kNow, 180);
    uncovered.streamURL = "https://www.whatnot.com/user/someone";
    uncovered.message =
        "This connection covers a different account. Live status is unavailable for this creator.";
    EXPECT_EQ(result.at(other.id), uncovered);
}

TEST_F(WhatnotSellerAdapterTest, ACompleteSettledListIsOfflineAnythingElseUnknown) {
    struct Case {
        const char* name;
        std::vector<std::string> pages;
        LiveState state;
    };
    // Offline needs a list read to its end in which each show is CREATED, STOPPED, ENDED or
    // CANCELLED. A PLAYING show with an end time, a missing or unfamiliar status, or a list that
    // breaks off gives unknown. In the last case page one hands out c1 and the page after it hands
    // out c1 again, so reading stops after two requests instead of going round in a loop.
    const Case cases[] = {
        {"empty and complete", {pageOf("")}, LiveState::offline},
        {"only CREATED", {pageOf(show("1", "CREATED"))}, LiveState::offline},
        {"all four settled",
         {pageOf(show("1", "CREATED") + "," + show("2", "STOPPED") + "," + show("3", "ENDED") + "," +
                 show("4", "CANCELLED"))},
         LiveState::offline},
        {"PLAYING but ended", {pageOf(show("1", "PLAYING", "2026-01-01T11:00:00Z"))}, LiveState::unknown},
        {"a show without status", {pageOf(show("1", nullptr))}, LiveState::unknown},
        {"an unknown status", {pageOf(show("1", "PAUSED"))}, LiveState::unknown},
        {"first PLAYING wins", {pageOf(show("1", "PLAYING") + "," + show("2", "PLAYING"))}, LiveState::live},
        {"next page without cursor", {pageOf(show("1", "ENDED"), true)}, LiveState::unknown},
        {"a repeated cursor",
         {pageOf(show("1", "ENDED"), true, "c1"), pageOf(show("2", "ENDED"), true, "c1")},
         LiveState::unknown},
    };
    for (const auto& c : cases) {
        // The request log keeps growing over the loop, so each case is measured from this count. A
        // match with the number of pages also shows that no reply is left over for the next case.
        const auto before = transport->requests().size();
        const Observation o = sellerAfter(c.pages);
        EXPECT_EQ(o.state, c.state) << c.name;
        EXPECT_EQ(o.displayName, "Card Barn") << c.name;
        EXPECT_EQ(transport->requests().size(), before + c.pages.size()) << c.name;
        if (c.state == LiveState::unknown) {
            EXPECT_EQ(o.message, "Live status could not be confirmed.") << c.name;
        }
        if (c.state == LiveState::offline) {
            EXPECT_FALSE(o.message || o.title || o.sessionID) << c.name;
        }
        if (c.state == LiveState::live) {
            EXPECT_EQ(o.sessionID, "1") << c.name;
        }
    }
}

TEST_F(WhatnotSellerAdapterTest, ReadsAtMostTwentyPages) {
    std::vector<std::string> pages;
    // Each page has its own cursor, so the stop on a repeated one does not cut in. The twentieth
    // page still announces another, hence unknown although the shows seen have all ended.
    for (int i = 0; i < 20; ++i)
        pages.push_back(
            pageOf(show(std::to_string(i), "ENDED"), true, ("cursor" + std::to_string(i)).c_str()));
    EXPECT_EQ(sellerAfter(pages).state, LiveState::unknown);
    EXPECT_EQ(transport->requests().size(), 20u);
}

TEST_F(WhatnotSellerAdapterTest, MalformedOrInconsistentRepliesFailTheCheck) {
    // The opening brace, the quoted data key and the colon take 8 characters. substr(8, size - 9)
    // skips them and drops the closing brace, which leaves the bare data value to be wrapped again
    // beside an errors list.
    const std::string good = pageOf(show("1", "ENDED"));
    struct Case {
        const char* name;
        std::vector<std::string> pages;
    };
    // A wrong type weighs more than a gap: a show with no status gives unknown, but a numeric
    // status fails the fetch. In the last case both pages are sound alone, yet the account changes
    // from CardBarn to SomeoneElse, so their shows cannot count as one list.
    const Case cases[] = {
        {"GraphQL errors beside data",
         {R"({"errors":[{"message":"Unauthorized"}],"data":)" + good.substr(8, good.size() - 9) + "}"}},
        {"no data", {R"({"data":null})"}},
        {"no me", {R"({"data":{"livestreams":{"pageInfo":{"hasNextPage":false},"edges":[]}}})"}},
        {"no username",
         {R"({"data":{"me":{"displayName":"x"},"livestreams":{"pageInfo":{"hasNextPage":false},"edges":[]}}})"}},
        {"empty username", {pageOf("", false, nullptr, "")}},
        {"no livestreams", {R"({"data":{"me":{"username":"CardBarn"}}})"}},
        {"no pageInfo", {R"({"data":{"me":{"username":"CardBarn"},"livestreams":{"edges":[]}}})"}},
        {"no edges",
         {R"({"data":{"me":{"username":"CardBarn"},"livestreams":{"pageInfo":{"hasNextPage":false}}}})"}},
        {"hasNextPage a string",
         {R"({"data":{"me":{"username":"CardBarn"},"livestreams":{"pageInfo":{"hasNextPage":"no"},"edges":[]}}})"}},
        {"a show without title", {pageOf(R"({"node":{"id":"1","status":"ENDED"}})")}},
        {"a show id a number", {pageOf(R"({"node":{"id":1,"title":"t","status":"ENDED"}})")}},
        {"a show status a number", {pageOf(R"({"node":{"id":"1","title":"t","status":3}})")}},
        {"an edge without node", {pageOf(R"({"cursor":"c"})")}},
        {"endCursor a number",
         {R"({"data":{"me":{"username":"CardBarn"},"livestreams":{"pageInfo":{"hasNextPage":true,"endCursor":5},"edges":[]}}})"}},
        {"an error without message", {R"({"errors":[{}]})"}},
        {"not JSON", {"<html>"}},
        {"another account on page 2", {pageOf("", true, "c1"), pageOf("", false, nullptr, "SomeoneElse")}},
    };
    for (const auto& c : cases) {
        for (const auto& p : c.pages)
            transport->reply(kGraphQL, 200, p);
        const auto error = adapterErrorOf([&] { adapter().fetch({whatnot("cardbarn")}, kNow, {}); });
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->kind(), AdapterError::Kind::invalidResponse) << c.name;
    }
    // An empty errors array beside valid data is fine.
    EXPECT_EQ(sellerAfter({R"({"errors":[],"data":)" + good.substr(8, good.size() - 9) + "}"}).state,
              LiveState::offline);
}

TEST_F(WhatnotSellerAdapterTest, TokensThatFailTheCheck) {
    // With no creators the token is not even asked for. The counter has to be checked right here,
    // since later calls raise it.
    EXPECT_TRUE(adapter().fetch({}, kNow, {}).empty());
    EXPECT_EQ(tokenCalls, 0);
    EXPECT_EQ(adapterErrorOf([&] { adapter("").fetch({whatnot("a")}, kNow, {}); })->kind(),
              AdapterError::Kind::notConnected);
    // A line break in the token would split the header line it is placed in, so this is refused
    // before sending, and as unauthorized; an empty token means not connected.
    EXPECT_EQ(adapterErrorOf([&] { adapter("t\r\nX: y").fetch({whatnot("a")}, kNow, {}); })->kind(),
              AdapterError::Kind::unauthorized);
    // Errors thrown by the token source come out of fetch as they are: an AdapterError keeps its
    // kind, and a runtime_error can still be caught as one.
    const WhatnotSellerAdapter missing(transport,
                                       []() -> std::string { throw AdapterError::notConnected(); });
    EXPECT_EQ(adapterErrorOf([&] { missing.fetch({whatnot("a")}, kNow, {}); })->kind(),
              AdapterError::Kind::notConnected);
    const WhatnotSellerAdapter locked(transport,
                                      []() -> std::string { throw std::runtime_error("vault locked"); });
    EXPECT_THROW(locked.fetch({whatnot("a")}, kNow, {}), std::runtime_error);
    EXPECT_TRUE(transport->requests().empty());
}

TEST(WhatnotSellerAdapterEndToEnd, ReadsFixturePagesThroughTheRealTransport) {
    test::LoopbackHttpServer server([](const test::LoopbackHttpServer::Request& r) {
        const auto body = nlohmann::json::parse(r.body);
        // The page depends on whether variables is empty, so the second page comes back only if
        // the adapter really sends a cursor.
        const bool first = body.at("variables").empty();
        return test::LoopbackHttpServer::Response{
            200, {{"Content-Type", "application/json"}}, fixture(first ? "page-1.json" : "page-2.json")};
    });
    // Leads the requests to the local port but remembers the URL the adapter asked for, so both
    // can be checked.
    auto transport = std::make_shared<test::LoopbackRedirectTransport>(server.port());
    const WhatnotSellerAdapter adapter(transport, [] { return std::string("seller-token"); });
    const Creator seller = whatnot("cardbarn");
    const Observation o = adapter.fetch({seller}, kNow, {}).at(seller.id);
    EXPECT_EQ(o.state, LiveState::live);
    EXPECT_EQ(o.sessionID, "TGl2ZVN0cmVhbTo5MDA0");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/seller-api/graphql");
    EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
    EXPECT_EQ(requests[1].headers.at("authorization"), "Bearer seller-token");
    EXPECT_EQ(transport->originalUrls()[1], kGraphQL);
}

} // namespace
