/*
 * Runs a page-reader helper process against a loopback server that hands out fixture pages, and
 * checks what comes back. A read goes from the probe through a counting host to the client, which
 * has the helper load the page; the detector's answer returns as text for the platform's evidence
 * type to decode. Other tests leave the probe out and work the event stream themselves: open a
 * page, pull events until it is ready, evaluate a script, then pull its result. The later tests
 * put shell scripts in the helper's place, or start it by hand, to check how the process is
 * started, kept, replaced and ended.
 */
#include "SkyvaneApp/Desktop/PageReaderClient.h"
#include "SkyvaneCore/adapters/whatnot/WhatnotBrowserAdapter.h"
#include "SkyvaneCore/http/AdapterError.h"
#include "SkyvaneCore/http/TransportError.h"
#include "SkyvaneCore/model/CreatorValidation.h"
#include "SkyvaneCore/pages/PageReadError.h"
#include "SkyvaneCore/pages/PublicPageProbe.h"
#include "SkyvaneCore/pages/TikTokPageEvidence.h"
#include "SkyvaneCore/pages/WhatnotPageEvidence.h"
#include "SkyvaneCore/pages/WhatnotVerdict.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ScriptedTransport.h"
#include "tests/support/TempDir.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program. Both spawns below pass it on, so a child gets the
// whole environment of this process, PATH included.
extern char** environ;

using namespace skyvane;
using skyvane::test::LoopbackHttpServer;

namespace {

std::string page(const std::string& name) {
    return test::fixtureText(SKYVANE_FIXTURES, "pages/" + name);
}

LoopbackHttpServer::Response html(std::string body, int status = 200) {
    return {status, {{"Content-Type", "text/html; charset=utf-8"}}, std::move(body), 0};
}

// The port the request was sent to, from its Host header.
std::string portOf(const LoopbackHttpServer::Request& r) {
    const auto host = r.headers.count("host") ? r.headers.at("host") : std::string();
    return host.substr(host.rfind(':') + 1);
}

// Fixture pages by path, as the platforms would serve them.
LoopbackHttpServer::Response serve(const LoopbackHttpServer::Request& r) {
    // The prefix "/hop?to=" is eight characters long, so substr(8) is the host to try:
    // "/hop?to=localhost" aims at "/landed" on localhost, at this server's own port. If that
    // navigation goes through, the document is replaced and its timer dies with it. If it is
    // refused, the script lives on and moves to "/stayed" a second later.
    if (r.target.rfind("/hop?to=", 0) == 0) { // tries another host, then a page of its own site
        const std::string target = "http://" + r.target.substr(8) + ":" + portOf(r) + "/landed";
        return html("<html><head><title>hop</title></head><body><script>location.href = '" + target +
                    "'; setTimeout(() => { location.href = '/stayed'; }, 1000);</script></body></html>");
    }
    // The title is the path without its slash, so a caller can tell from document.title alone
    // which of the two navigations took place.
    if (r.target == "/landed" || r.target == "/stayed")
        return html("<html><head><title>" + r.target.substr(1) + "</title></head><body></body></html>");
    // Changes the host but keeps the port, so a client that followed the redirect would come back
    // to this same server and leave "/user/lee" in its request list.
    if (r.target == "/moved")
        return {302, {{"Location", "http://localhost:" + portOf(r) + "/user/lee"}}, "", 0};
    // A prefix match, since the query picks what the page does: "/hog?buffers" and "/hog?heap" get
    // the same file.
    if (r.target.rfind("/hog", 0) == 0)
        return html(page("memory-hog.html"));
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
    if (r.target == "/user/ray")
        return html(page("whatnot-wrapped-badge.html"));
    if (r.target == "/user/handoff")
        return html(page("whatnot-handoff.html"));
    if (r.target == "/permissions")
        return html(page("permissions.html"));
    if (r.target == "/stalled.js")
        return {200, {{"Content-Type", "text/javascript"}}, "1;", 60'000};
    if (r.target == "/@kim/live")
        return html(page("tiktok-live.html"));
    if (r.target == "/@ended/live")
        return html(page("tiktok-ended.html"));
    return html("<html><body>nothing here</body></html>", 404);
}

// The environment variable wins over the client's default, so the tests can be pointed at a helper
// built elsewhere.
std::string helperPath() {
    const char* path = std::getenv("SKYVANE_PAGE_READER");
    return path ? path : PageReaderClient::defaultHelperPath();
}

// The stream is a temporary and is closed at the end of its statement. That matters beyond
// flushing the text: Linux refuses to execute a file that is still open for writing. An existing
// file is overwritten.
void writeExecutable(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// A file that does not exist reads as an empty string. Callers rely on this when they poll for a
// file that a helper has yet to write.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Signal 0 checks for the process without touching it. An ended child that nobody has waited for
// still counts as existing, so a false result for a helper also shows that it was reaped. The test
// for a positive number is needed because kill takes 0 and negative values as process groups.
bool processExists(long pid) {
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

// Passes pages through and counts the detector runs they are asked for.
class CountingHost : public PageHost {
public:
    // Keeps a reference, so the inner host must outlive this one.
    explicit CountingHost(PageHost& inner) : m_inner(inner) {}
    // Atomic because reads run on std::async threads while the test's own thread polls the count.
    std::atomic<int> evaluations{0};

    // Deadlines are points on the inner host's clock, so the wrapper must hand out that same clock
    // and not one of its own.
    double now() const override { return m_inner.now(); }
    std::unique_ptr<PublicPage> open(const std::string& url, double requestTimeout) override {
        return std::make_unique<Page>(m_inner.open(url, requestTimeout), evaluations);
    }

private:
    class Page : public PublicPage {
    public:
        // The page refers to the host's counter rather than owning one, so a page must be gone
        // before its CountingHost is.
        Page(std::unique_ptr<PublicPage> inner, std::atomic<int>& count)
            : m_inner(std::move(inner)), m_count(count) {}
        void evaluate(const std::string& script) override {
            // Counted before the call is passed on, so a run whose call throws is counted too.
            ++m_count;
            m_inner->evaluate(script);
        }
        std::optional<PageEvent> next(double deadline, std::stop_token stop) override {
            return m_inner->next(deadline, std::move(stop));
        }

    private:
        std::unique_ptr<PublicPage> m_inner;
        std::atomic<int>& m_count;
    };
    PageHost& m_inner;
};

// Each test gets a new server, client and count, so the process IDs and run counts it compares are
// its own.
class PageReaderTest : public ::testing::Test {
protected:
    // The order of these members matters: the probe uses the counting host, which uses the client.
    // They are destroyed in reverse, so nothing is left holding a reference to a member that has
    // gone, and the server outlasts everything that reads from it.
    LoopbackHttpServer server{serve};
    PageReaderClient client{helperPath()};
    CountingHost counting{client};
    PublicPageProbe probe{counting, [](const std::string&) {}};

    std::string read(const std::string& path, Platform platform = Platform::whatnot) {
        return probe.read(server.url(path), platform);
    }
    Creator whatnot(const std::string& handle) {
        return Creator::create(Uuid::random(), Platform::whatnot, handle, handle, true);
    }
};

TEST_F(PageReaderTest, LiveProfileIsReadAtOnce) {
    const auto evidence = WhatnotPageEvidence::decode(read("/user/kim"));
    EXPECT_LT(counting.evaluations, 10); // ended by its answer, not at the run limit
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
    // The path only picks the fixture; the profile is still kim's, which is why the observation is
    // asked for kim and not for "throwing".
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

// A card whose wrapper holds both its badge and its title gives the badge alone.
TEST_F(PageReaderTest, ShowBadgeIsTheBadgeNotItsWrapper) {
    const auto evidence = WhatnotPageEvidence::decode(read("/user/ray"));
    ASSERT_EQ(evidence.liveShows.size(), 1u);
    EXPECT_EQ(evidence.liveShows[0].badge, "Live · 12");
    EXPECT_EQ(evidence.liveShows[0].title, "Cards night");
    EXPECT_EQ(evidence.observation(whatnot("ray"), systemNow()).state, LiveState::live);
}

TEST_F(PageReaderTest, ChallengePageFailsAtOnce) {
    try {
        // Returning from the read at all is the failure here. An exception of some other type
        // passes the handler by and gtest reports it, so the type of the error is checked along
        // with its kind.
        read("/user/busy");
        ADD_FAILURE() << "the read succeeded";
    } catch (const AdapterError& e) {
        EXPECT_EQ(e.kind(), AdapterError::Kind::invalidResponse);
    }
    // A low count shows that the challenge itself ended the read, and not the limit on detector
    // runs.
    EXPECT_LT(counting.evaluations, 10);
}

// The engine's own error page is never read as the page.
TEST_F(PageReaderTest, UnresolvableHostFailsTheNavigationWithoutADetectorRun) {
    try {
        // The top-level domain "invalid" is reserved and never resolves, so the failure does not
        // depend on the network the test runs in.
        probe.read("http://no-such-host.invalid/user/kim", Platform::whatnot);
        ADD_FAILURE() << "the read succeeded";
    } catch (const PageReadError& e) {
        EXPECT_EQ(e.kind(), PageReadError::Kind::navigation);
    }
    EXPECT_EQ(counting.evaluations, 0);
}

// The pages that end only at a limit, read side by side to keep the test short.
TEST_F(PageReaderTest, PagesWithoutAConclusiveAnswerEndAtTheirLimits) {
    // A first read brings the helper up, so that its process ID is known before the four reads
    // start and can be compared once they are done.
    read("/user/kim");
    const long helper = client.helperPid();
    ASSERT_NE(helper, 0);
    // The launch policy is stated because the default one may put a call off until get(), which
    // would run the slow reads one after another. All four share one probe and one client, so both
    // have to cope with reads from several threads at once.
    auto offline = std::async(std::launch::async, [&] { return read("/user/lee"); });
    auto notFound = std::async(std::launch::async, [&] { return read("/user/nobody"); });
    auto neverReady = std::async(std::launch::async, [&] { return read("/user/slow"); });
    auto ended = std::async(std::launch::async, [&] { return read("/@ended/live", Platform::tiktok); });

    const auto lee = WhatnotPageEvidence::decode(offline.get());
    const auto o = lee.observation(whatnot("lee"), systemNow());
    // A profile without a live show does not count as proof of being offline: the state stays
    // unknown, and the finding travels in its own flag.
    EXPECT_EQ(o.state, LiveState::unknown);
    EXPECT_EQ(o.noLiveShowDetected, true);

    // Served with 404, the page is still read.
    const auto missing = WhatnotPageEvidence::decode(notFound.get());
    EXPECT_EQ(missing.notFound, true);
    EXPECT_EQ(whatnotVerdict(missing, whatnot("nobody")), CreatorValidation::notFound);

    // The limit, not a crash of the helper, ended the read.
    try {
        neverReady.get();
        ADD_FAILURE() << "the read succeeded";
    } catch (const AdapterError& e) {
        EXPECT_EQ(e.kind(), AdapterError::Kind::invalidResponse);
    }
    EXPECT_EQ(client.helperPid(), helper);

    const auto room = TikTokPageEvidence::decode(ended.get());
    EXPECT_TRUE(room.ended);
    const auto creator = Creator::create(Uuid::random(), Platform::tiktok, "ended", "ended", true);
    EXPECT_EQ(room.observation(creator, systemNow()).state, LiveState::unknown);
}

TEST_F(PageReaderTest, AdapterReadsProfilesThroughTheHelper) {
    const PageReader toLoopback = [&](const std::string& url, Platform platform, std::stop_token stop) {
        // Keeps the path and drops the platform's host, so a profile URL ending in "/user/kim" is
        // read from the loopback server as "/user/kim". A URL without "/user/" would make substr
        // throw.
        const std::string path = url.substr(url.find("/user/"));
        return probe.read(server.url(path), platform, stop);
    };
    WhatnotBrowserAdapter adapter(toLoopback);
    const auto kim = whatnot("kim");
    const auto busy = whatnot("busy");
    // One creator's failed read must not sink the batch: busy meets the challenge page and gets an
    // error entry of its own, while kim's result is still delivered. A creator missing from the
    // results would make at() throw.
    const auto results = adapter.fetch({kim, busy}, systemNow(), {});
    EXPECT_EQ(results.at(kim.id).state, LiveState::live);
    EXPECT_EQ(results.at(busy.id).state, LiveState::error);
}

class PageReaderClientTest : public PageReaderTest {
protected:
    // Runs one script in a freshly loaded page and returns its completion event.
    PageEvent evaluate(const std::string& script, const std::string& path = "/user/lee") {
        auto p = client.open(server.url(path), 15);
        // An absolute point on the client's clock, set once before the loop. However many events
        // arrive, the whole wait stays within 20 seconds.
        const double deadline = client.now() + 20;
        while (auto e = p->next(deadline, {})) {
            // The script goes in once the page has loaded, and the first result ends the wait,
            // whether it is a value or a thrown error. Other events are passed over.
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

    // Only a string comes back as text. A number still counts as a script that succeeded, but its
    // text is empty of any value, so callers need a script that ends in a string.
    const auto number = evaluate("42");
    EXPECT_EQ(number.kind, PageEvent::Kind::scriptValue);
    EXPECT_FALSE(number.text);

    const auto thrown = evaluate("throw new Error('boom')");
    EXPECT_EQ(thrown.kind, PageEvent::Kind::scriptFailed);
    EXPECT_EQ(thrown.text, "boom");

    // 1,048,577 characters, one more than 1 MiB. The result is flagged and its text left out
    // altogether, so a caller cannot mistake a cut-off text for a whole one.
    const auto huge = evaluate("'x'.repeat(1024 * 1024 + 1)");
    EXPECT_TRUE(huge.tooLarge);
    EXPECT_FALSE(huge.text);
}

TEST_F(PageReaderClientTest, PageIsLaidOutAtItsSizeLikeAShownPage) {
    // Visibility matters as much as size: browsers slow down timers and animation frames in hidden
    // pages, so a page that believed itself hidden could behave differently from one a user sees.
    const auto value = evaluate("innerWidth + 'x' + innerHeight + ' ' + document.visibilityState");
    EXPECT_EQ(value.text, "1000x800 visible");
}

TEST_F(PageReaderClientTest, RefusesUrlsThatAreNotWebPages) {
    // A local file, an app link and a script URL. The refusal arrives as the page's first event
    // and not as an exception from open, so callers handle it like any other failed load.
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
    // The helper is started by the read on the other thread, so its ID is 0 at first. The
    // assignment inside the condition ends the loop at the first non-zero ID, after at most 100 ×
    // 50 ms = 5 seconds.
    for (int i = 0; i < 100 && !(pid = client.helperPid()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(pid, 0);
    // Gives the read time to get under way, so that the kill lands in the middle of it. The page
    // for lee suits this because it gives no conclusive answer and keeps its read open.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    try {
        pending.get();
        ADD_FAILURE() << "the read succeeded";
    } catch (const AdapterError& e) {
        EXPECT_STREQ(e.what(), "The platform returned an unexpected response.");
    }
    // Nobody restarts the helper explicitly: the next read has to do so itself, and the new
    // process ID proves that it did.
    EXPECT_NO_THROW(read("/user/kim"));
    EXPECT_NE(client.helperPid(), pid);
}

TEST_F(PageReaderClientTest, StopEndsTheReadAsCancelled) {
    std::stop_source stop;
    // Declared after the stop source, so the future is destroyed first. Its destructor waits for
    // the thread, which uses the stop source by reference.
    auto pending = std::async(std::launch::async, [&] {
        return probe.read(server.url("/user/lee"), Platform::whatnot, stop.get_token());
    });
    // Waits for the first detector run, for up to 400 × 50 ms = 20 seconds, so that the stop
    // reaches a read at work on its page and not one that is still starting.
    for (int i = 0; i < 400 && counting.evaluations == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_GT(counting.evaluations, 0);
    const long helper = client.helperPid();
    stop.request_stop();
    try {
        pending.get();
        ADD_FAILURE() << "the read succeeded";
    } catch (const TransportError& e) {
        EXPECT_EQ(e.kind(), TransportError::Kind::cancelled);
    }
    // Cancelling closes one read and leaves the helper running for others.
    EXPECT_EQ(client.helperPid(), helper);
}

TEST(PageReaderClientStart, MissingHelperFailsTheRead) {
    PageReaderClient client("/nonexistent/skyvane-page-reader");
    // With no program to start, open itself throws. A helper that starts and then ends is reported
    // differently, by a crashed event on the page.
    EXPECT_THROW(client.open("http://127.0.0.1:1/", 15), AdapterError);
}

// Polls the page with `script` until it answers with a text, and returns that text.
std::optional<std::string> answerOnceReady(PageReaderClient& client, const std::string& url,
                                           const std::string& script) {
    auto page = client.open(url, 15);
    const double deadline = client.now() + 30;
    bool asked = false;
    while (auto e = page->next(deadline, {})) {
        if (e->kind == PageEvent::Kind::failed || e->kind == PageEvent::Kind::crashed ||
            e->kind == PageEvent::Kind::scriptFailed)
            return std::nullopt;
        // An empty text means "not ready yet", so scripts passed in must end in an empty string
        // until they have their answer.
        if (e->kind == PageEvent::Kind::scriptValue && e->text && !e->text->empty())
            return e->text;
        if (e->kind == PageEvent::Kind::scriptValue)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The first question goes out on commit, without waiting for the load to finish; after
        // that each unfinished answer brings the next one. So one script is in flight at a time.
        // The flag keeps a second commit, as after a navigation, from starting a second chain of
        // questions beside the first.
        if (e->kind == PageEvent::Kind::scriptValue || (!asked && e->kind == PageEvent::Kind::committed)) {
            asked = true;
            page->evaluate(script);
        }
    }
    return std::nullopt;
}

// The helper run through a wrapper that gives it an environment of the test's choosing and keeps
// what it writes to standard error.
class WrappedHelperTest : public ::testing::Test {
protected:
    test::TempDir dir;
    LoopbackHttpServer server{serve};

    std::string wrapper(const std::string& environment) {
        const auto path = dir.path() / "page-reader";
        // The exec puts the helper in the shell's place under the same process ID, so a signal
        // from the client reaches the helper and not a shell around it. Standard error is
        // appended, which keeps the output of every start. The paths stand in single quotes and
        // must not contain one.
        writeExecutable(path, "#!/bin/sh\n" + environment + " exec '" + helperPath() + "' 2>>'" +
                                  (dir.path() / "helper.log").string() + "'\n");
        return path.string();
    }
    std::string helperLog() { return fileText(dir.path() / "helper.log"); }
};

// Every way a page has to hand a link to a desktop program, or to open a window, leads nowhere,
// and the page is still read.
TEST_F(WrappedHelperTest, HandOffsAndPopUpsReachNoOtherProgram) {
    const auto stubs = dir.path() / "bin";
    std::filesystem::create_directory(stubs);
    const auto calls = dir.path() / "calls";
    // Each stub adds its name and arguments to one record. They come first in the helper's PATH
    // and so hide the real openers, and since nothing else creates the record, its mere existence
    // means that one was run.
    for (const char* opener :
         {"xdg-open", "gio", "kde-open", "kde-open5", "gnome-open", "exo-open", "gvfs-open"})
        writeExecutable(stubs / opener, "#!/bin/sh\necho \"$0 $*\" >> '" + calls.string() + "'\n");
    {
        PageReaderClient client(wrapper("PATH='" + stubs.string() + "':\"$PATH\""));
        PublicPageProbe probe(client, [](const std::string&) {});
        const auto evidence =
            WhatnotPageEvidence::decode(probe.read(server.url("/user/handoff"), Platform::whatnot));
        EXPECT_EQ(evidence.profileHandle, "kim");
        // Once the page's own script has run to its end, its hand-offs have all been tried.
        EXPECT_EQ(answerOnceReady(client, server.url("/user/handoff"),
                                  "(document.body && document.body.getAttribute('data-tried')) || ''"),
                  "yes");
    } // the helper has ended: everything it tried is on record
    EXPECT_FALSE(std::filesystem::exists(calls)) << fileText(calls);
    // The offscreen platform opens no program, but says when a page's link was handed to it.
    EXPECT_EQ(helperLog().find("openUrl"), std::string::npos) << helperLog();
}

TEST_F(WrappedHelperTest, InheritedEngineSettingsAreIgnored) {
    // A free port for a debugging server the helper must not open.
    const int probeSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(probeSocket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The zeroed address asked for port 0, which lets the kernel choose a free one. This call
    // writes the choice back into the address, which the connection attempt at the end uses again.
    ASSERT_EQ(::getsockname(probeSocket, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(probeSocket);
    const int port = ntohs(address.sin_port);

    // Qt WebEngine reads both of these variables by itself: extra Chromium switches, and the
    // address for remote debugging.
    PageReaderClient client(wrapper("QTWEBENGINE_CHROMIUM_FLAGS='--user-agent=inherited-agent' "
                                    "QTWEBENGINE_REMOTE_DEBUGGING=127.0.0.1:" +
                                    std::to_string(port)));
    // Getting an answer also proves that the engine is up, so the port is tried at a time when a
    // debugging server would already be listening.
    const auto agent = answerOnceReady(client, server.url("/user/lee"), "navigator.userAgent");
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->find("inherited-agent"), std::string::npos) << *agent;

    const int debug = ::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_NE(::connect(debug, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
        << "a debugging port is open";
    ::close(debug);
}

// The page's own document stays on the site it was opened on: its host without "www." and the
// subdomains of that. A navigation elsewhere is refused and the page stays where it was.
TEST_F(PageReaderClientTest, ThePageStaysOnTheSiteItWasOpenedOn) {
    struct Case {
        const char* start;
        const char* target;
        const char* lands; // the title the page ends with
    };
    const Case cases[] = {
        {"127.0.0.1", "localhost", "stayed"},
        {"localhost", "127.0.0.1", "stayed"},
        {"localhost", "www.localhost", "landed"},
        {"a.localhost", "localhost", "stayed"},
        {"www.shop.localhost", "shop.localhost", "landed"},
        {"www.shop.localhost", "a.b.shop.localhost", "landed"},
        {"www.shop.localhost", "other.localhost", "stayed"},
    };
    for (const Case& c : cases) {
        const std::string url =
            "http://" + std::string(c.start) + ":" + std::to_string(server.port()) + "/hop?to=" + c.target;
        auto p = client.open(url, 15);
        const double deadline = client.now() + 20;
        std::string title;
        // The starting page loads first and gives the title "hop", so the loop goes on until one
        // of the two final titles appears. If neither does, the deadline ends it and the
        // comparison below reports the last title seen.
        while (auto e = p->next(deadline, {})) {
            if (e->kind == PageEvent::Kind::loaded)
                p->evaluate("document.title");
            else if (e->kind == PageEvent::Kind::scriptValue && e->text)
                title = *e->text;
            else if (e->kind == PageEvent::Kind::failed)
                ADD_FAILURE() << c.start << " -> " << c.target << ": " << e->text.value_or("");
            if (title == "landed" || title == "stayed")
                break;
        }
        EXPECT_EQ(title, c.lands) << c.start << " -> " << c.target;
    }
}

// A redirect off the page's site is refused like any other navigation: the read fails and the
// other host is never asked.
TEST_F(PageReaderClientTest, ARedirectToAnotherSiteFailsTheRead) {
    auto p = client.open(server.url("/moved"), 15);
    const auto e = p->next(client.now() + 20, {});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, PageEvent::Kind::failed);
    // The redirect's target is served by this same server, so a request for it would be in this
    // list had the redirect been followed.
    for (const auto& r : server.requests())
        EXPECT_NE(r.target, "/user/lee");
}

// A page that allocates without end ends its own read, whether it fills typed arrays or the script
// heap, and the same helper goes on reading pages.
TEST_F(PageReaderClientTest, APageThatOutgrowsItsMemoryEndsItsReadAlone) {
    for (const char* path : {"/hog?buffers", "/hog?heap"}) {
        ASSERT_NO_THROW(read("/user/kim"));
        const long helper = client.helperPid();
        auto p = client.open(server.url(path), 15);
        const double deadline = client.now() + 60;
        std::optional<PageEvent> end;
        // Loads and other events are skipped. If the deadline passes first, there is no end to
        // look at, which means that nothing stopped the page from growing.
        while (auto e = p->next(deadline, {}))
            if (e->kind == PageEvent::Kind::failed || e->kind == PageEvent::Kind::crashed) {
                end = e;
                break;
            }
        ASSERT_TRUE(end) << path << ": the page went on growing";
        // Two endings are accepted: the read is failed with this message, or the page's process
        // dies first and a crash is reported. A crash here concerns the page alone, as the
        // unchanged helper ID below confirms.
        if (end->kind == PageEvent::Kind::failed) {
            EXPECT_EQ(end->text, "the page used more memory than a read may") << path;
        }
        p.reset();
        EXPECT_NO_THROW(read("/user/kim")) << path;
        EXPECT_EQ(client.helperPid(), helper) << path;
    }
}

TEST_F(PageReaderClientTest, PermissionRequestsAreDenied) {
    // The attribute stays empty until the page has set it, so the polling goes on until the
    // answers are in.
    EXPECT_EQ(answerOnceReady(client, server.url("/permissions"),
                              "(document.body && document.body.getAttribute('data-answers')) || ''"),
              "geolocation=denied notifications=denied");
}

// A loopback HTTPS server with a self-signed certificate made for the test.
class SelfSignedServer {
public:
    // Any step that fails returns early and leaves the port at 0, so callers must check port()
    // before they use the server.
    explicit SelfSignedServer(const std::filesystem::path& dir) {
        const std::string cert = (dir / "cert.pem").string();
        const std::string key = (dir / "key.pem").string();
        // The address is also given as a subject alternative name, since Chromium ignores the
        // common name when it matches hosts. The name therefore fits, and what is left to object
        // to is the unknown issuer.
        const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
                                 " -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                                 key + "' -out '" + cert + "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0)
            return;
        const std::string body = page("whatnot-live.html");
        std::ofstream(dir / "page.html") << body;
        // Run with -c, Python sees the certificate, the key and the page as arguments 1 to 3, in
        // the order of argv below. The port is printed once TLS is in place, and flushed because
        // output to a pipe is otherwise held back in a buffer.
        const std::string script = "import http.server, ssl, sys\n"
                                   "body = open(sys.argv[3], 'rb').read()\n"
                                   "class H(http.server.BaseHTTPRequestHandler):\n"
                                   "    def do_GET(self):\n"
                                   "        self.send_response(200)\n"
                                   "        self.send_header('Content-Type', 'text/html; charset=utf-8')\n"
                                   "        self.send_header('Content-Length', str(len(body)))\n"
                                   "        self.end_headers()\n"
                                   "        self.wfile.write(body)\n"
                                   "    def log_message(self, *args): pass\n"
                                   "server = http.server.HTTPServer(('127.0.0.1', 0), H)\n"
                                   "context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
                                   "context.load_cert_chain(sys.argv[1], sys.argv[2])\n"
                                   "server.socket = context.wrap_socket(server.socket, server_side=True)\n"
                                   "print(server.server_address[1], flush=True)\n"
                                   "server.serve_forever()\n";
        int out[2];
        if (::pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // posix_spawnp takes pointers to non-const characters, so the arguments are kept in
        // strings of their own that live past the call.
        std::string python = "python3", dash = "-c", page = (dir / "page.html").string();
        std::string code = script;
        std::string certArg = cert, keyArg = key;
        char* argv[] = {python.data(), dash.data(), code.data(), certArg.data(),
                        keyArg.data(), page.data(), nullptr};
        const int rc = ::posix_spawnp(&m_pid, "python3", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0) {
            // The ID is unspecified after a failed spawn. Setting it back keeps the destructor
            // from signalling a process that is not ours.
            m_pid = -1;
            ::close(out[0]);
            return;
        }
        std::string line;
        char c;
        // Reads up to the newline or the end of the pipe. The parent's copy of the write end is
        // closed by now, so a Python that dies before printing ends the loop instead of blocking
        // it, and the empty line becomes port 0.
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        m_port = std::atoi(line.c_str());
    }
    ~SelfSignedServer() {
        // The guard matters because kill with -1 signals every process the user may signal. The
        // wait after it collects the child, so no zombie is left behind.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    int port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

TEST_F(PageReaderTest, CertificateErrorsAreFatal) {
    if (std::system("command -v openssl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs the openssl command";
    test::TempDir dir;
    SelfSignedServer tls(dir.path());
    ASSERT_GT(tls.port(), 0);
    try {
        probe.read("https://127.0.0.1:" + std::to_string(tls.port()) + "/user/kim", Platform::whatnot);
        ADD_FAILURE() << "the read succeeded";
    } catch (const PageReadError& e) {
        EXPECT_EQ(e.kind(), PageReadError::Kind::navigation);
        // Tells a rejected certificate from other navigation failures, such as a refused
        // connection, which would share the same kind.
        EXPECT_NE(std::string(e.what()).find("CERT"), std::string::npos) << e.what();
    }
    EXPECT_EQ(counting.evaluations, 0);
}

// Stand-ins for a helper that has stopped working: the client must not wait on them for ever.
class StandInHelperTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string standIn(const std::string& body) {
        const auto path = dir.path() / "stand-in";
        writeExecutable(path, "#!/bin/sh\n" + body + "\n");
        return path.string();
    }
};

// Takes no input and ignores its input closing.
TEST_F(StandInHelperTest, HelperThatStopsReadingIsKilledAndItsPagesFail) {
    // Thanks to exec, the ID the client knows is that of sleep itself. Killing a shell around it
    // would leave sleep running.
    PageReaderClient client(standIn("exec sleep 600"));
    auto page = client.open("http://127.0.0.1:1/", 15);
    const long pid = client.helperPid();
    ASSERT_TRUE(processExists(pid));
    page->evaluate(std::string(16 << 20, ' ')); // far more than the channel holds
    const auto e = page->next(client.now() + 60, {});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, PageEvent::Kind::crashed);
    EXPECT_EQ(client.helperPid(), 0);
}

TEST_F(StandInHelperTest, RetiringAHelperThatDoesNotEndKillsIt) {
    long pid = 0;
    {
        PageReaderClient client(standIn("exec sleep 600"));
        auto page = client.open("http://127.0.0.1:1/", 15);
        pid = client.helperPid();
        ASSERT_TRUE(processExists(pid));
    } // closes the helper's input and waits for it
    // The check also fails for a zombie, so the client must have both killed the helper and waited
    // for it by the time its destructor returns.
    EXPECT_FALSE(processExists(pid));
}

// The helper outlives the gap between two page checks, and the client keeps using it; after a
// longer idle time the client starts a new one. In virtual time, with a helper that only records
// how it was started and ends when its input closes.
TEST_F(StandInHelperTest, HelperIsKeptAcrossTheGapBetweenPageChecks) {
    const auto starts = dir.path() / "starts";
    // Records its process ID and arguments, then becomes cat under the same ID. It reads until its
    // input closes and then ends, as a well-behaved helper would.
    const std::string helper = standIn("echo \"$$ $*\" >> '" + starts.string() + "'\nexec cat > /dev/null");
    // From the end of one check to the start of the next: the check interval and at most one turn.
    const double checkGap = WhatnotBrowserAdapter::kInterval + 10;
    struct Case {
        double idleSeconds, gap;
        bool kept;
    };
    // The third case fixes the boundary: a gap equal to the idle time already counts as too long.
    // The second requires the idle time to be longer than the gap between checks, or every check
    // would pay for a new start.
    const Case cases[] = {
        {kPageReaderIdleSeconds, 1, true},
        {kPageReaderIdleSeconds, checkGap, true},
        {kPageReaderIdleSeconds, kPageReaderIdleSeconds, false},
        {60, checkGap, false}, // a helper that ends sooner starts again for every check
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("idle " + std::to_string(c.idleSeconds) + " s, gap " + std::to_string(c.gap) + " s");
        std::filesystem::remove(starts);
        double clock = 1000;
        // The clock is captured by reference, so adding the gap below moves the client's time
        // without any real waiting.
        PageReaderClient client(helper, c.idleSeconds, [&] { return clock; });
        // The returned page is not kept, so it is closed at the end of this statement and the idle
        // time starts at 1000.
        client.open("http://127.0.0.1:1/", 15); // opened and closed: the check is over
        const long first = client.helperPid();
        ASSERT_TRUE(processExists(first));
        clock += c.gap;
        auto page = client.open("http://127.0.0.1:1/", 15);
        EXPECT_EQ(client.helperPid() == first, c.kept);
        EXPECT_EQ(processExists(first), c.kept); // a replaced helper has been ended
        const std::string told = " --idle-seconds " + std::to_string(static_cast<int>(c.idleSeconds)) + "\n";
        // A kept helper leaves one line, such as "4321 --idle-seconds 60"; a replaced one leaves a
        // second line with the new ID. Comparing the whole file also catches a start that nobody
        // asked for.
        const std::string expected =
            std::to_string(first) + told + (c.kept ? "" : std::to_string(client.helperPid()) + told);
        for (int i = 0; i < 100 && fileText(starts).size() < expected.size();
             ++i) // the stand-in writes as it starts
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(fileText(starts), expected);
    }
}

TEST(PageReaderIdleArgument, OnlyANumberOfSecondsInRangeCounts) {
    struct Case {
        std::vector<const char*> arguments;
        std::optional<double> seconds;
    };
    // The flag and its value must be separate arguments, and the whole value must be a positive
    // number within the limit. "nan" has a case of its own because every ordered comparison with
    // it is false, so a check for values outside the range would let it through.
    const Case cases[] = {
        {{"--idle-seconds", "150"}, 150},
        {{"--other", "--idle-seconds", "2.5"}, 2.5},
        {{}, std::nullopt},
        {{"--idle-seconds"}, std::nullopt},
        {{"--idle-seconds", "15s"}, std::nullopt},
        {{"--idle-seconds", "0"}, std::nullopt},
        {{"--idle-seconds", "-5"}, std::nullopt},
        {{"--idle-seconds", "1e9"}, std::nullopt},
        {{"--idle-seconds", "nan"}, std::nullopt},
        {{"--idle-seconds=150"}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Stands for the program name, which main receives as its first argument.
        std::vector<const char*> argv{"skyvane-page-reader"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(pageReaderIdleSeconds(static_cast<int>(argv.size()), argv.data()), c.seconds)
            << (c.arguments.empty() ? "" : c.arguments.back());
    }
}

// The real helper ends itself once it has been without a page for the idle time it was given.
TEST(PageReaderHelperIdle, HelperEndsAfterTheIdleTimeItIsGiven) {
    int sv[2];
    // One stream serves as both input and output of the helper. With close-on-exec the original
    // descriptors vanish in the child, while the copies made by dup2 stay open. Otherwise the
    // child would inherit the test's end as well and hold its own input open.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sv[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, sv[1], STDOUT_FILENO);
    std::string path = helperPath(), flag = "--idle-seconds", seconds = "1";
    char* argv[] = {path.data(), flag.data(), seconds.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(sv[1]);
    int status = -1;
    pid_t ended = 0;
    // Waits at most 300 × 100 ms = 30 seconds. With WNOHANG, waitpid gives 0 while the helper runs
    // and its ID once it has ended.
    for (int i = 0; i < 300 && ended == 0; ++i) { // far less than the default idle time
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ended = ::waitpid(pid, &status, WNOHANG);
    }
    // Cleans up before the assertion below, which leaves the test at once when it fails and would
    // otherwise leave the helper running.
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ::close(sv[0]); // open until the end: the helper ended by its own timer, not its input
    ASSERT_EQ(ended, pid) << "the helper did not end by itself";
    // A normal exit with code 0 is required, so a helper that died by a signal does not pass for
    // one that ended itself.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(StandInHelperTest, HelperThatEndsAtOnceFailsThePage) {
    // Even a successful exit code counts as a crash while a page is open: what matters is that the
    // helper has gone, not how it ended.
    PageReaderClient client(standIn("exit 0"));
    auto page = client.open("http://127.0.0.1:1/", 15);
    const auto e = page->next(client.now() + 60, {});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, PageEvent::Kind::crashed);
}

} // namespace
