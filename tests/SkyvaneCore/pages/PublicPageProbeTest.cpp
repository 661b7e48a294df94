/*
 * Runs the page probe against a simulated browser page whose clock moves only when the probe
 * waits, so limits of 20 or 35 seconds are tested at once and to the exact moment. A test fills in
 * the host's script with timed page events and a reply for each detector run, then calls read().
 * The probe opens a page through the host, starts runs with evaluate() and collects events with
 * next(). The host records run times, opened addresses and closed pages, which the tests compare
 * with the expected schedule.
 */
#include "SkyvaneCore/pages/PublicPageProbe.h"

#include "SkyvaneCore/http/AdapterError.h"
#include "SkyvaneCore/http/TransportError.h"
#include "SkyvaneCore/pages/DetectorScripts.h"
#include "SkyvaneCore/pages/PageReadError.h"

#include <cstdlib>
#include <deque>
#include <gtest/gtest.h>

using namespace skyvane;

namespace {

using Kind = PageEvent::Kind;

// The last member is set to false here; the oversized-result case builds its event by hand because
// it needs true.
PageEvent event(Kind kind, std::optional<std::string> text = std::nullopt) {
    return {kind, std::move(text), false};
}

// Builds the detector's JSON by hand, so its exact text can be compared with what read() returns.
// The handle is a parameter so that successive results can be told apart.
std::string whatnot(bool loaded, bool badge, int shows, bool challenge = false,
                    const std::string& handle = "kim") {
    std::string list;
    for (int i = 0; i < shows; ++i)
        list += std::string(i ? "," : "") + R"({"url":"https://www.whatnot.com/live/x","badge":"Live · 3"})";
    return R"({"profileHandle":")" + handle + R"(","profileLoaded":)" + (loaded ? "true" : "false") +
           R"(,"liveBadge":)" + (badge ? "true" : "false") + R"(,"liveShows":[)" + list +
           R"(],"challenge":)" + (challenge ? "true" : "false") + "}";
}

// One flag drives both the title and the loaded room, while visible viewers and matching handles
// stay true. With live false, those remaining signs are not enough to end a read.
std::string tiktok(bool live, bool challenge = false) {
    const std::string b = live ? "true" : "false";
    return R"({"requestedHandle":"kim","headerHandle":"kim","liveTitle":)" + b + R"(,"roomLoaded":)" + b +
           R"(,"viewersVisible":true,"ended":false,"challenge":)" + (challenge ? "true" : "false") + "}";
}

// What the scripted page does: events at times after opening, and the completion of each run.
struct PageScript {
    // Seconds after the page opens, in rising order, because the page looks only at the first
    // event left.
    std::vector<std::pair<double, PageEvent>> events{{0.2, event(Kind::committed)},
                                                     {1.0, event(Kind::loaded)}};
    double runLength = 0;                    // virtual seconds each detector run takes
    std::function<PageEvent(int run)> reply; // the completion of run number `run` (from 0)
};

// A page host in virtual time: waiting moves the clock straight to the next event or deadline.
class VirtualHost : public PageHost {
public:
    PageScript script;
    // Does not start at zero, so a limit compared with the raw clock instead of the time since the
    // read began would show up.
    double clock = 1000;
    std::optional<double> cancelAt; // virtual time at which `source` is asked to stop
    std::stop_source source;
    std::vector<double> runsAt; // when each run was started
    std::vector<std::string> urls;
    int closed = 0;

    double now() const override { return clock; }
    // Defined after VirtualPage, since make_unique needs the complete class.
    std::unique_ptr<PublicPage> open(const std::string& url, double timeout) override;
};

class VirtualPage : public PublicPage {
public:
    VirtualPage(VirtualHost& host)
        : m_host(host), m_openedAt(host.clock),
          m_events(host.script.events.begin(), host.script.events.end()) {}
    // Counts closings through destruction, so the probe closes a page by letting go of its
    // pointer.
    ~VirtualPage() override { ++m_host.closed; }

    void evaluate(const std::string& script) override {
        EXPECT_FALSE(script.empty());
        // The page holds one pending run at a time; a second evaluate() would overwrite the first
        // completion, so an overlap is reported.
        EXPECT_FALSE(m_pending) << "a second run started before the first ended";
        m_host.runsAt.push_back(m_host.clock);
        const int run = static_cast<int>(m_host.runsAt.size()) - 1;
        // The reply is chosen when the run starts and handed over runLength seconds later. Without
        // a reply function, the run completes with no text.
        m_pending = {m_host.clock + m_host.script.runLength,
                     m_host.script.reply ? m_host.script.reply(run) : event(Kind::scriptValue)};
    }

    // Moves the clock to the earliest of the deadline, the next page event and the end of the
    // pending run, then returns what is due there. An empty result means either that the deadline
    // passed or that a stop was requested, so the caller has to check which. An event due exactly
    // at the deadline is still delivered.
    std::optional<PageEvent> next(double deadline, std::stop_token stop) override {
        if (stop.stop_requested())
            return std::nullopt;
        double at = deadline;
        bool fromRun = false;
        if (!m_events.empty() && m_openedAt + m_events.front().first < at)
            at = m_openedAt + m_events.front().first;
        // With <=, a run that ends at the same moment as a page event is delivered first, and the
        // event stays queued for the next call.
        if (m_pending && m_pending->first <= at) {
            at = m_pending->first;
            fromRun = true;
        }
        // A stop due at the same moment as an event wins, and that event is not delivered.
        // cancelAt is cleared so that it fires once.
        if (m_host.cancelAt && *m_host.cancelAt <= at) {
            m_host.clock = std::max(m_host.clock, *m_host.cancelAt);
            m_host.cancelAt.reset();
            m_host.source.request_stop();
            return std::nullopt;
        }
        // The max keeps time from running backwards when an event fell due before this call, for
        // example while the probe was not waiting.
        m_host.clock = std::max(m_host.clock, at);
        if (fromRun) {
            auto e = m_pending->second;
            m_pending.reset();
            return e;
        }
        if (!m_events.empty() && m_openedAt + m_events.front().first <= at) {
            auto e = m_events.front().second;
            m_events.pop_front();
            return e;
        }
        return std::nullopt;
    }

private:
    VirtualHost& m_host;
    double m_openedAt;
    std::deque<std::pair<double, PageEvent>> m_events;
    std::optional<std::pair<double, PageEvent>> m_pending;
};

std::unique_ptr<PublicPage> VirtualHost::open(const std::string& url, double timeout) {
    // The page's own load timeout, separate from the limits on the whole read tested below.
    EXPECT_EQ(timeout, 15);
    urls.push_back(url);
    return std::make_unique<VirtualPage>(*this);
}

// Keeps its own copy of the text, so the reply stays valid after the caller's string is gone.
auto always(std::optional<std::string> text) {
    return [text](int) { return event(Kind::scriptValue, text); };
}

class PublicPageProbeTest : public ::testing::Test {
protected:
    // The host and the lines are declared before the probe because it refers to both; members are
    // destroyed in reverse order, so they outlive it.
    VirtualHost host;
    std::vector<std::string> lines;
    PublicPageProbe probe{host, [this](const std::string& line) { lines.push_back(line); }};
    const double start = host.clock;

    std::string read(Platform platform = Platform::whatnot) {
        // The same address serves for TikTok too: the simulated host just records it, and the
        // platform argument picks the rules.
        return probe.read("https://www.whatnot.com/user/kim", platform, host.source.get_token());
    }
    double elapsed() const { return host.clock - start; }
};

TEST_F(PublicPageProbeTest, ConclusiveWhatnotResultEndsTheReadAfterOneRun) {
    host.script.reply = always(whatnot(true, true, 1));
    EXPECT_EQ(read(), whatnot(true, true, 1));
    ASSERT_EQ(host.runsAt.size(), 1u);
    EXPECT_NEAR(host.runsAt[0] - start, 0.2, 1e-6); // the loop starts at the commit
    EXPECT_EQ(host.closed, 1);
    EXPECT_EQ(lines, std::vector<std::string>{"Whatnot loaded=true badge=true shows=1 challenge=false"});
}

TEST_F(PublicPageProbeTest, ConclusiveTikTokResultEndsTheRead) {
    // Runs 0 and 1 are inconclusive and run 2 shows a live room, which makes three runs.
    host.script.reply = [](int run) { return event(Kind::scriptValue, tiktok(run >= 2)); };
    EXPECT_EQ(read(Platform::tiktok), tiktok(true));
    EXPECT_EQ(host.runsAt.size(), 3u);
    EXPECT_EQ(lines.back(),
              "TikTok title=true room=true viewers=true identity=true ended=false challenge=false");
}

// The later of commit and finished load starts no second loop, and runs are half a second apart,
// counted from the moment each result was handled.
TEST_F(PublicPageProbeTest, OneLoopRunsHalfASecondAfterEachResult) {
    host.script.runLength = 0.1;
    host.script.events.push_back({3.0, event(Kind::loaded)});
    host.script.reply = always(whatnot(true, false, 0));
    read();
    // Each cycle takes 0.1 s of running and 0.5 s of pause. Run 33 starts at 0.2 + 32 × 0.6 = 19.4
    // s, and the next would fall on the 20 s limit and is not started.
    ASSERT_EQ(host.runsAt.size(), 3u + 30u); // 20 s limit: runs start at 0.2, 0.8, 1.4, ...
    for (size_t i = 1; i < host.runsAt.size(); ++i)
        EXPECT_NEAR(host.runsAt[i] - host.runsAt[i - 1], 0.6, 1e-6);
}

struct LimitCase {
    const char* name;
    Platform platform;
    double runLength;
    std::function<PageEvent(int)> reply;
    std::optional<std::string> answer; // nullopt: invalidResponse
    double endsAt;                     // seconds after the read began
    size_t runs;
    bool timedOut;
};

class ProbeLimitTest : public PublicPageProbeTest, public ::testing::WithParamInterface<LimitCase> {};

// A read ends at its run limit or its time limit, whichever comes first. At the run limit it
// returns the latest text, even from a page that had not loaded. At the time limit Whatnot returns
// the last verified result, if there is one, and TikTok fails.
TEST_P(ProbeLimitTest, EndsAtTheFirstLimitWithTheRightAnswer) {
    const auto& c = GetParam();
    host.script.runLength = c.runLength;
    host.script.reply = c.reply;
    if (c.answer) {
        EXPECT_EQ(read(c.platform), *c.answer);
    } else {
        EXPECT_THROW(
            try { read(c.platform); } catch (const AdapterError& e) {
                EXPECT_EQ(e.kind(), AdapterError::Kind::invalidResponse);
                throw;
            },
            AdapterError);
    }
    EXPECT_NEAR(elapsed(), c.endsAt, 1e-6);
    EXPECT_EQ(host.runsAt.size(), c.runs);
    // The timeout line is expected even when a verified result is returned, so it does not mean
    // that the read failed.
    const bool timedOut = !lines.empty() && lines.back() == "Public page timed out before evidence was ready";
    EXPECT_EQ(timedOut, c.timedOut);
}

const auto kLoadedNoShow = whatnot(true, false, 0);
const auto kNotLoaded = whatnot(false, false, 0);

// For TikTok the limits are 40 runs and 35 s. Instant runs end at 0.2 + 40 × 0.5 = 20.2 s; runs of
// 0.5 s start one second apart from 0.2 to 34.2, which makes 35 before time is up. A run of 1e9 s
// holds its place until the limit, so no second run starts.
INSTANTIATE_TEST_SUITE_P(
    Limits, ProbeLimitTest,
    ::testing::Values(
        // 36 runs, each followed by its pause: 0.2 + 36 × 0.5.
        LimitCase{"WhatnotRunLimitGivesLatest", Platform::whatnot, 0, always(kLoadedNoShow), kLoadedNoShow,
                  18.2, 36, false},
        LimitCase{"WhatnotTimeLimitGivesVerified", Platform::whatnot, 0.1,
                  [](int run) { return event(Kind::scriptValue, run < 5 ? kLoadedNoShow : kNotLoaded); },
                  kLoadedNoShow, 20, 33, true},
        // Verified results that differ run by run: the time limit answers with the last of them.
        LimitCase{"WhatnotTimeLimitGivesTheLatestVerified", Platform::whatnot, 0.1,
                  [](int run) {
                      return event(Kind::scriptValue,
                                   run < 5 ? whatnot(true, false, 0, false, "kim" + std::to_string(run))
                                           : kNotLoaded);
                  },
                  whatnot(true, false, 0, false, "kim4"), 20, 33, true},
        LimitCase{"WhatnotRunLimitGivesUnloadedLatest", Platform::whatnot, 0, always(kNotLoaded), kNotLoaded,
                  18.2, 36, false},
        LimitCase{"WhatnotTimeLimitWithoutVerified", Platform::whatnot, 0.1, always(kNotLoaded), std::nullopt,
                  20, 33, true},
        LimitCase{"NeverAStringAtRunLimit", Platform::whatnot, 0, always(std::nullopt), std::nullopt, 18.2,
                  36, false},
        LimitCase{"NeverAStringAtTimeLimit", Platform::whatnot, 0.1, always(std::nullopt), std::nullopt, 20,
                  33, true},
        LimitCase{"TikTokRunLimitGivesLatest", Platform::tiktok, 0, always(tiktok(false)), tiktok(false),
                  20.2, 40, false},
        LimitCase{"TikTokTimeLimitIsAlwaysAFailure", Platform::tiktok, 0.5, always(tiktok(false)),
                  std::nullopt, 35, 35, true},
        LimitCase{"ScriptThatNeverAnswers", Platform::whatnot, 1e9, always(kLoadedNoShow), std::nullopt, 20,
                  1, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    std::vector<std::pair<double, PageEvent>> events;
    // Chosen by run number, so a case can begin with good results and fail later.
    std::function<PageEvent(int)> reply;
    size_t runs;
};

class ProbeFailureTest : public PublicPageProbeTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ProbeFailureTest, EndsAtOnceWithInvalidResponse) {
    host.script.events = GetParam().events;
    host.script.reply = GetParam().reply;
    try {
        read();
        ADD_FAILURE() << "the read succeeded";
    } catch (const AdapterError& e) {
        EXPECT_EQ(e.kind(), AdapterError::Kind::invalidResponse);
    }
    EXPECT_EQ(host.runsAt.size(), GetParam().runs);
    // Far below the 20 s limit, which shows that the failure itself ended the read.
    EXPECT_LT(elapsed(), 5);
    EXPECT_EQ(host.closed, 1);
}

// A result without text lets the loop go on, but text that is not the expected object ends the
// read on the first run. A challenge in run 2 wins over the verified results of runs 0 and 1. In
// the last case runs start at 0.2 and 0.7, and the crash at 1.1 comes before the third at 1.2.
INSTANTIATE_TEST_SUITE_P(
    Failures, ProbeFailureTest,
    ::testing::Values(
        FailureCase{"ChallengeAfterVerifiedEvidence",
                    {{0.2, event(Kind::committed)}},
                    [](int run) { return event(Kind::scriptValue, whatnot(true, false, 0, run == 2)); },
                    3},
        FailureCase{"EmptyObject", {{0.2, event(Kind::committed)}}, always("{}"), 1},
        FailureCase{"NotJson", {{0.2, event(Kind::committed)}}, always("Live!"), 1},
        FailureCase{
            "NullRequiredKey",
            {{0.2, event(Kind::committed)}},
            always(
                R"({"profileHandle":null,"profileLoaded":true,"liveBadge":true,"liveShows":[],"challenge":false})"),
            1},
        FailureCase{"OversizedResult",
                    {{0.2, event(Kind::committed)}},
                    [](int) {
                        return PageEvent{Kind::scriptValue, std::nullopt, true};
                    },
                    1},
        FailureCase{"ContentProcessEnds",
                    {{0.2, event(Kind::committed)}, {1.1, event(Kind::crashed)}},
                    always(std::nullopt),
                    2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PublicPageProbeTest, TikTokChallengeIsRefused) {
    host.script.reply = always(tiktok(true, true));
    EXPECT_THROW(read(Platform::tiktok), AdapterError);
}

TEST_F(PublicPageProbeTest, NavigationFailureBeforeCommitRunsNoScript) {
    host.script.events = {{0.3, event(Kind::failed, "net::ERR_NAME_NOT_RESOLVED")}};
    try {
        read();
        ADD_FAILURE() << "the read succeeded";
    } catch (const PageReadError& e) {
        EXPECT_EQ(e.kind(), PageReadError::Kind::navigation);
        // The browser's own error text has to survive in the message.
        EXPECT_NE(std::string(e.what()).find("net::ERR_NAME_NOT_RESOLVED"), std::string::npos);
    }
    EXPECT_TRUE(host.runsAt.empty());
    EXPECT_NEAR(elapsed(), 0.3, 1e-6);
}

TEST_F(PublicPageProbeTest, FailureWhileTheLoopPausesEndsTheReadAtOnce) {
    // Falls in the pause after the run at 2.2 s; the next would start at 2.7. Waiting out the
    // pause without handling events would end the read later, and the verified results do not
    // stand in for the failure.
    host.script.events.push_back({2.25, event(Kind::failed, "net::ERR_CONNECTION_RESET")});
    host.script.reply = always(kLoadedNoShow);
    EXPECT_THROW(read(), PageReadError);
    EXPECT_NEAR(elapsed(), 2.25, 1e-6);
}

TEST_F(PublicPageProbeTest, ScriptErrorEndsTheRead) {
    // Run 0 completes without text and the loop goes on; run 1 reports a script error, which no
    // further run follows.
    host.script.reply = [](int run) {
        return run == 1 ? event(Kind::scriptFailed, "TypeError: boom")
                        : event(Kind::scriptValue, std::nullopt);
    };
    try {
        read();
        ADD_FAILURE() << "the read succeeded";
    } catch (const PageReadError& e) {
        EXPECT_EQ(e.kind(), PageReadError::Kind::script);
    }
    EXPECT_EQ(host.runsAt.size(), 2u);
}

TEST_F(PublicPageProbeTest, TimeLimitCountsFromTheStartOfTheRead) {
    // The commit comes 0.1 s before the limit. If the 20 s were counted from the commit, the read
    // would run on to 39.9 s or to its run limit.
    host.script.events = {{19.9, event(Kind::committed)}};
    host.script.reply = always(kLoadedNoShow);
    EXPECT_EQ(read(), kLoadedNoShow); // one run at 19.9, verified, then the limit
    EXPECT_NEAR(elapsed(), 20, 1e-6);
}

TEST_F(PublicPageProbeTest, CancellingWhileThePageLoadsStopsAndClosesIt) {
    host.script.events = {{10, event(Kind::committed)}};
    // No event is due before the commit at 10 s, so the stop arrives in the middle of a wait and
    // has to end it at 4 s.
    host.cancelAt = start + 4;
    try {
        read();
        ADD_FAILURE() << "the read succeeded";
    } catch (const TransportError& e) {
        EXPECT_EQ(e.kind(), TransportError::Kind::cancelled);
    }
    EXPECT_NEAR(elapsed(), 4, 1e-6);
    EXPECT_EQ(host.closed, 1);
}

TEST_F(PublicPageProbeTest, CancelledBeforeTheReadOpensNoPage) {
    host.source.request_stop();
    EXPECT_THROW(read(), TransportError);
    // The stop is checked before the host is asked for a page, so there is nothing to close.
    EXPECT_TRUE(host.urls.empty());
}

TEST(PublicPageProbeSettings, DetectorsAreEmbedded) {
    for (Platform p : {Platform::whatnot, Platform::tiktok}) {
        const auto s = PublicPageProbe::settings(p);
        EXPECT_FALSE(detectorScript(s.detector).empty()) << s.detector;
    }
    // Platforms without a detector of their own fall back to the Whatnot one, as Kick shows. An
    // unknown script name gives empty text instead of an error.
    EXPECT_EQ(PublicPageProbe::settings(Platform::kick).detector, "Detectors/whatnot-profile.js");
    EXPECT_TRUE(detectorScript("Detectors/none.js").empty());
}

// Changes the environment of the whole process and expects the next call to follow, so the
// variable has to be read on each call and not remembered from the first.
TEST(PublicPageProbeDiagnostics, OnlyTheExactValueOneWritesToStandardError) {
    const struct {
        const char* value;
        bool written;
    } cases[] = {{nullptr, false}, {"true", false}, {"01", false}, {"", false}, {"1", true}};
    for (const auto& c : cases) {
        // A null value stands for an unset variable, which is a different case from one set to the
        // empty string.
        if (c.value)
            ::setenv("SKYVANE_PROBE_DIAGNOSTICS", c.value, 1);
        else
            ::unsetenv("SKYVANE_PROBE_DIAGNOSTICS");
        ::testing::internal::CaptureStderr();
        PublicPageProbe::standardDiagnostics("Whatnot loaded=true badge=false shows=0 challenge=false");
        const std::string out = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, c.written ? "Whatnot loaded=true badge=false shows=0 challenge=false\n" : "")
            << (c.value ? c.value : "(unset)");
    }
    ::unsetenv("SKYVANE_PROBE_DIAGNOSTICS");
}

} // namespace
