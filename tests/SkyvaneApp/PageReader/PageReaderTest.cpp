#include "AdapterError.h"
#include "CreatorValidation.h"
#include "PageReadError.h"
#include "PageReaderClient.h"
#include "PublicPageProbe.h"
#include "TikTokPageEvidence.h"
#include "WhatnotBrowserAdapter.h"
#include "WhatnotPageEvidence.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScriptedTransport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>
#include <thread>

using namespace skyvane;
using skyvane::test::LoopbackHttpServer;

namespace {

std::string page(const std::string& name) { return test::fixtureText(SKYVANE_FIXTURES, "pages/" + name); }

LoopbackHttpServer::Response html(std::string body, int status = 200) {
    return {status, {{"Content-Type", "text/html; charset=utf-8"}}, std::move(body), 0};
}

// Fixture pages by path, as the platforms would serve them.
LoopbackHttpServer::Response serve(const LoopbackHttpServer::Request& r) {
    if (r.target == "/user/kim")
        return html(page("whatnot-live.html"));
    if (r.target == "/user/lee")
        return html(page("whatnot-offline.html"));
    if (r.target == "/user/nobody")
        return html(page("whatnot-not-found.html"), 404);
    if (r.target == "/user/busy")
        return html(page("whatnot-challenge.html"));
    if (r.target == "/user/throwing")
        return html(page("whatnot-throwing.html"));
    if (r.target == "/user/slow")
        return html(page("never-ready.html"));
    if (r.target == "/stalled.js")
        return {200, {{"Content-Type", "text/javascript"}}, "1;", 60'000};
    if (r.target == "/@kim/live")
        return html(page("tiktok-live.html"));
    if (r.target == "/@ended/live")
        return html(page("tiktok-ended.html"));
    return html("<html><body>nothing here</body></html>", 404);
}

class PageReaderTest : public ::testing::Test {
protected:
    static std::string helperPath() {
        const char* path = std::getenv("SKYVANE_PAGE_READER");
        return path ? path : PageReaderClient::defaultHelperPath();
    }

    LoopbackHttpServer server{serve};
    PageReaderClient client{helperPath()};
    PublicPageProbe probe{client, [](const std::string&) {}};

    std::string read(const std::string& path, Platform platform = Platform::whatnot) {
        return probe.read(server.url(path), platform);
    }
    Creator whatnot(const std::string& handle) { return Creator::create(Uuid::random(), Platform::whatnot, handle, handle, true); }
};

TEST_F(PageReaderTest, LiveProfileIsReadAtOnce) {
    const auto started = std::chrono::steady_clock::now();
    const auto evidence = WhatnotPageEvidence::decode(read("/user/kim"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(evidence.profileHandle, "kim");
    EXPECT_TRUE(evidence.profileLoaded);
    EXPECT_TRUE(evidence.liveBadge);
    EXPECT_FALSE(evidence.challenge);
    ASSERT_EQ(evidence.liveShows.size(), 2u);
    const auto o = evidence.observation(whatnot("kim"), systemNow());
    EXPECT_EQ(o.state, LiveState::live);
    EXPECT_EQ(o.sessionID, "3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    EXPECT_EQ(o.title, "Friday night breaks");
    EXPECT_EQ(o.avatarURL, "https://images.whatnot.com/avatars/kim.jpg");
}

// A page's own failing or hostile scripts, pop-ups and hand-offs to other programs do not reach
// the detector, which runs apart from the page's scripts.
TEST_F(PageReaderTest, PageScriptsThatThrowDoNotStopTheDetector) {
    const auto evidence = WhatnotPageEvidence::decode(read("/user/throwing"));
    EXPECT_EQ(evidence.observation(whatnot("kim"), systemNow()).state, LiveState::live);
}

TEST_F(PageReaderTest, LiveTikTokRoomIsReadAtOnce) {
    const auto evidence = TikTokPageEvidence::decode(read("/@kim/live", Platform::tiktok));
    EXPECT_EQ(evidence.requestedHandle, "kim");
    EXPECT_EQ(evidence.headerHandle, "kim");
    EXPECT_TRUE(evidence.liveMarkers());
    EXPECT_EQ(evidence.displayName, "Kim K");
    EXPECT_EQ(evidence.avatarURL, "https://p16-sign.tiktokcdn.com/kim.jpeg");
}

TEST_F(PageReaderTest, ChallengePageFailsAtOnce) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(read("/user/busy"), AdapterError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(PageReaderTest, UnresolvableHostFailsTheNavigation) {
    try {
        probe.read("http://no-such-host.invalid/user/kim", Platform::whatnot);
        ADD_FAILURE() << "the read succeeded";
    } catch (const PageReadError& e) {
        EXPECT_EQ(e.kind(), PageReadError::Kind::navigation);
    }
}

// The pages that end only at a limit, read side by side to keep the test short.
TEST_F(PageReaderTest, PagesWithoutAConclusiveAnswerEndAtTheirLimits) {
    auto offline = std::async(std::launch::async, [&] { return read("/user/lee"); });
    auto notFound = std::async(std::launch::async, [&] { return read("/user/nobody"); });
    auto neverReady = std::async(std::launch::async, [&] { return read("/user/slow"); });
    auto ended = std::async(std::launch::async, [&] { return read("/@ended/live", Platform::tiktok); });

    const auto lee = WhatnotPageEvidence::decode(offline.get());
    const auto o = lee.observation(whatnot("lee"), systemNow());
    EXPECT_EQ(o.state, LiveState::unknown);
    EXPECT_EQ(o.noLiveShowDetected, true);

    // Served with 404, the page is still read.
    const auto missing = WhatnotPageEvidence::decode(notFound.get());
    EXPECT_EQ(missing.notFound, true);
    EXPECT_EQ(whatnotVerdict(missing, whatnot("nobody")), CreatorValidation::notFound);

    EXPECT_THROW(neverReady.get(), AdapterError);

    const auto room = TikTokPageEvidence::decode(ended.get());
    EXPECT_TRUE(room.ended);
    const auto creator = Creator::create(Uuid::random(), Platform::tiktok, "ended", "ended", true);
    EXPECT_EQ(room.observation(creator, systemNow()).state, LiveState::unknown);
}

TEST_F(PageReaderTest, AdapterReadsProfilesThroughTheHelper) {
    const PageReader toLoopback = [&](const std::string& url, Platform platform, std::stop_token stop) {
        const std::string path = url.substr(url.find("/user/"));
        return probe.read(server.url(path), platform, stop);
    };
    WhatnotBrowserAdapter adapter(toLoopback);
    const auto kim = whatnot("kim");
    const auto busy = whatnot("busy");
    const auto results = adapter.fetch({kim, busy}, systemNow(), {});
    EXPECT_EQ(results.at(kim.id).state, LiveState::live);
    EXPECT_EQ(results.at(busy.id).state, LiveState::error);
}

class PageReaderClientTest : public PageReaderTest {
protected:
    // Runs one script in a freshly loaded page and returns its completion event.
    PageEvent evaluate(const std::string& script) {
        auto p = client.open(server.url("/user/lee"), 15);
        const double deadline = client.now() + 20;
        while (auto e = p->next(deadline, {})) {
            if (e->kind == PageEvent::Kind::loaded) {
                p->evaluate(script);
            } else if (e->kind == PageEvent::Kind::scriptValue || e->kind == PageEvent::Kind::scriptFailed) {
                return *e;
            }
        }
        ADD_FAILURE() << "no answer";
        return {};
    }
};

TEST_F(PageReaderClientTest, ScriptResultsReachTheCaller) {
    const auto value = evaluate("document.title");
    EXPECT_EQ(value.kind, PageEvent::Kind::scriptValue);
    EXPECT_EQ(value.text, "lee (@lee) | Whatnot");

    const auto number = evaluate("42");
    EXPECT_EQ(number.kind, PageEvent::Kind::scriptValue);
    EXPECT_FALSE(number.text);

    const auto thrown = evaluate("throw new Error('boom')");
    EXPECT_EQ(thrown.kind, PageEvent::Kind::scriptFailed);
    EXPECT_EQ(thrown.text, "boom");

    const auto huge = evaluate("'x'.repeat(1024 * 1024 + 1)");
    EXPECT_TRUE(huge.tooLarge);
    EXPECT_FALSE(huge.text);
}

TEST_F(PageReaderClientTest, RefusesUrlsThatAreNotWebPages) {
    for (const char* url : {"file:///etc/passwd", "tiktok://user/kim", "javascript:alert(1)"}) {
        auto p = client.open(url, 15);
        const auto e = p->next(client.now() + 10, {});
        ASSERT_TRUE(e) << url;
        EXPECT_EQ(e->kind, PageEvent::Kind::failed) << url;
    }
}

TEST_F(PageReaderClientTest, CrashFailsTheReadsInFlightAndTheNextReadStartsAnewHelper) {
    auto pending = std::async(std::launch::async, [&] { return read("/user/lee"); });
    long pid = 0;
    for (int i = 0; i < 100 && !(pid = client.helperPid()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(pid, 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    try {
        pending.get();
        ADD_FAILURE() << "the read succeeded";
    } catch (const AdapterError& e) {
        EXPECT_STREQ(e.what(), "The platform returned an unexpected response.");
    }
    EXPECT_NO_THROW(read("/user/kim"));
    EXPECT_NE(client.helperPid(), pid);
}

TEST_F(PageReaderClientTest, StopEndsTheReadAtOnce) {
    std::stop_source stop;
    auto pending = std::async(std::launch::async, [&] { return probe.read(server.url("/user/lee"), Platform::whatnot, stop.get_token()); });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto stopped = std::chrono::steady_clock::now();
    stop.request_stop();
    EXPECT_ANY_THROW(pending.get());
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(2));
}

TEST(PageReaderClientStart, MissingHelperFailsTheRead) {
    PageReaderClient client("/nonexistent/skyvane-page-reader");
    EXPECT_THROW(client.open("http://127.0.0.1:1/", 15), AdapterError);
}

} // namespace
