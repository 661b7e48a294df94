/*
 * Runs a page read as an event loop on the calling thread: each read builds its own ProbeRead,
 * opens a page, then alternates between waiting for the page's events and running the detector
 * again. The first committed or loaded event starts the detector. An answer either settles the
 * read or is kept as a fallback before a pause and another run, and the run limit and the time
 * limit end the read with different fallbacks. Results are decoded here only to judge them; the
 * caller gets the detector's text unchanged.
 */
#include "SkyvaneCore/pages/PublicPageProbe.h"

#include "SkyvaneCore/http/AdapterError.h"
#include "SkyvaneCore/http/TransportError.h"
#include "SkyvaneCore/pages/DetectorScripts.h"
#include "SkyvaneCore/pages/PageReadError.h"
#include "SkyvaneCore/pages/TikTokPageEvidence.h"
#include "SkyvaneCore/pages/WhatnotPageEvidence.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace skyvane {

namespace {

TransportError cancelled() {
    return TransportError(TransportError::Kind::cancelled, "The check was cancelled.");
}

std::string flag(bool b) {
    return b ? "true" : "false";
}

// The detectors there are; a platform without one of its own is read like a Whatnot profile.
enum class Detector { whatnotProfile, tiktokLive };

// The switch has no default, so a compiler can warn when a platform is added without a choice
// here.
Detector detectorOf(Platform platform) {
    switch (platform) {
    case Platform::tiktok:
        return Detector::tiktokLive;
    case Platform::whatnot:
    case Platform::poshmark:
    case Platform::facebook:
    case Platform::twitch:
    case Platform::youtube:
    case Platform::kick:
        break;
    }
    return Detector::whatnotProfile;
}

// One read: the detector loop's state and its decisions. Throws to end the read with an error;
// returns a text to end it with success.
class ProbeRead {
public:
    // Keeps references to the host and the diagnostics, so both must outlive this object. read()
    // builds one per call and does not share it, so its state needs no lock.
    ProbeRead(PageHost& host, const PublicPageProbe::Diagnostics& diagnostics, Platform platform)
        : m_host(host), m_diagnostics(diagnostics), m_detector(detectorOf(platform)),
          m_settings(PublicPageProbe::settings(platform)) {}

    std::string run(const std::string& url, std::stop_token stop) {
        if (stop.stop_requested())
            throw cancelled();
        // Taken before open(), so the time spent opening and loading counts toward the limit.
        const double deadline = m_host.now() + m_settings.timeLimit;
        // Owned here: leaving run() by return or exception destroys the page and so closes it.
        auto page = m_host.open(url, PublicPageProbe::kRequestTimeout);
        for (;;) {
            if (stop.stop_requested())
                throw cancelled();
            if (m_host.now() >= deadline)
                return timedOut();
            // Before the first run and while an answer is outstanding, only the deadline bounds
            // the wait; between runs it also ends at m_nextRunAt. A stray event during the pause
            // leaves m_nextRunAt alone, so it does not prolong the pause.
            const bool pausing = m_evaluating && !m_awaiting;
            const auto event = page->next(pausing ? std::min(deadline, m_nextRunAt) : deadline, stop);
            std::optional<std::string> done;
            // No event means a stop, the deadline or the end of the pause. Only the last goes to
            // pauseOver(); the others go back to the top of the loop, where a stop wins over the
            // deadline.
            if (event)
                done = handle(*page, *event);
            else if (pausing && !stop.stop_requested() && m_host.now() >= m_nextRunAt &&
                     m_host.now() < deadline)
                done = pauseOver(*page);
            if (done)
                return *done;
        }
    }

private:
    std::optional<std::string> handle(PublicPage& page, const PageEvent& event) {
        switch (event.kind) {
        case PageEvent::Kind::committed:
        case PageEvent::Kind::loaded:
            // Whichever of the two events comes first starts the detector; the flag keeps the
            // other from starting a second run alongside it.
            if (!m_evaluating)
                beginEvaluation(page);
            return std::nullopt;
        case PageEvent::Kind::failed:
            throw PageReadError::navigation(event.text.value_or("unknown error"));
        case PageEvent::Kind::crashed:
            throw AdapterError::invalidResponse();
        case PageEvent::Kind::scriptFailed:
            throw PageReadError::script(event.text.value_or("unknown error"));
        case PageEvent::Kind::scriptValue:
            if (!m_awaiting)
                return std::nullopt; // not an answer to our run
            m_awaiting = false;
            if (auto done = result(event))
                return done;
            // The pause counts from the answer, not from the start of the run, so runs never
            // overlap: an answer at 3.2 s makes the next run due at 3.7 s.
            m_nextRunAt = m_host.now() + PublicPageProbe::kPause;
            return std::nullopt;
        }
        return std::nullopt;
    }

    void beginEvaluation(PublicPage& page) {
        m_evaluating = true;
        m_script = std::string(detectorScript(m_settings.detector));
        if (m_script.empty())
            throw PageReadError::detector(std::string(m_settings.detector));
        page.evaluate(m_script);
        m_awaiting = true;
    }

    // The pause after a run has ended: count the run, then stop at the limit or run again.
    std::optional<std::string> pauseOver(PublicPage& page) {
        // Runs that gave no string count too. With a limit of 40, the pause after the 40th run
        // brings m_runs to 40 and a 41st never starts. The fallback is the newest decoded result,
        // even one whose Whatnot profile had not loaded.
        if (++m_runs >= m_settings.runLimit) {
            if (m_latest)
                return m_latest;
            throw AdapterError::invalidResponse();
        }
        page.evaluate(m_script);
        m_awaiting = true;
        return std::nullopt;
    }

    std::optional<std::string> result(const PageEvent& event) {
        if (event.tooLarge || (event.text && event.text->size() > PublicPageProbe::kMaxResultBytes))
            throw AdapterError::invalidResponse();
        if (!event.text)
            return std::nullopt; // not ready yet
        const std::string& text = *event.text;
        if (conclusive(text))
            return text;
        m_latest = text;
        return std::nullopt;
    }

    // Whether the result settles the read; throws on a challenge.
    bool conclusive(const std::string& text) {
        switch (m_detector) {
        case Detector::tiktokLive: {
            const auto e = decodeOrReject<TikTokPageEvidence>(text);
            // The identity shown is an exact comparison and plays no part in the decision;
            // observation() ignores ASCII case, so it can accept a page logged with
            // identity=false.
            m_diagnostics("TikTok title=" + flag(e.liveTitle) + " room=" + flag(e.roomLoaded) + " viewers=" +
                          flag(e.viewersVisible) + " identity=" + flag(e.requestedHandle == e.headerHandle) +
                          " ended=" + flag(e.ended) + " challenge=" + flag(e.challenge));
            if (e.challenge)
                throw AdapterError::invalidResponse();
            return e.liveMarkers();
        }
        case Detector::whatnotProfile: {
            const auto e = decodeOrReject<WhatnotPageEvidence>(text);
            m_diagnostics("Whatnot loaded=" + flag(e.profileLoaded) + " badge=" + flag(e.liveBadge) +
                          " shows=" + std::to_string(e.liveShows.size()) + " challenge=" + flag(e.challenge));
            if (e.challenge)
                throw AdapterError::invalidResponse();
            // Returning before m_verified is set keeps an earlier result that had the profile
            // loaded.
            if (!e.profileLoaded)
                return false;
            m_verified = text;
            // A badge and one listed show are enough to stop. Links and badge texts are checked
            // only in WhatnotPageEvidence::observation(), which may still answer unknown.
            return e.liveBadge && !e.liveShows.empty();
        }
        }
        return false;
    }

    template <class Evidence> static Evidence decodeOrReject(const std::string& text) {
        try {
            return Evidence::decode(text);
        } catch (const std::exception&) {
            throw AdapterError::invalidResponse();
        }
    }

    // Does not fall back on m_latest as the run limit does: a TikTok read fails here, and a
    // Whatnot read succeeds only if some run saw the profile loaded.
    std::string timedOut() {
        m_diagnostics("Public page timed out before evidence was ready");
        if (m_verified)
            return *m_verified;
        throw AdapterError::invalidResponse();
    }

    PageHost& m_host;
    const PublicPageProbe::Diagnostics& m_diagnostics;
    Detector m_detector;
    PublicPageProbe::Settings m_settings;
    std::string m_script;
    // Set by the first run and never cleared; m_awaiting is true only while a run's answer is
    // outstanding.
    bool m_evaluating = false;
    bool m_awaiting = false;
    double m_nextRunAt = 0;
    int m_runs = 0;
    std::optional<std::string> m_latest;
    std::optional<std::string> m_verified; // Whatnot only: the latest result with the profile loaded
};

} // namespace

PublicPageProbe::Settings PublicPageProbe::settings(Platform platform) {
    switch (detectorOf(platform)) {
    case Detector::tiktokLive:
        return {"Detectors/tiktok-live.js", 35, 40};
    case Detector::whatnotProfile:
        break;
    }
    // 36 pauses of 0.5 s take 18 s, so more than 2 s of loading and script time lets the time
    // limit end the read first.
    return {"Detectors/whatnot-profile.js", 20, 36};
}

void PublicPageProbe::standardDiagnostics(const std::string& line) {
    const char* value = std::getenv("SKYVANE_PROBE_DIAGNOSTICS");
    if (!value || std::string_view(value) != "1")
        return;
    const std::string out = line + "\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

PublicPageProbe::PublicPageProbe(PageHost& host, Diagnostics diagnostics)
    : m_host(host), m_diagnostics(std::move(diagnostics)) {}

std::string PublicPageProbe::read(const std::string& url, Platform platform, std::stop_token stop) const {
    ProbeRead read(m_host, m_diagnostics, platform);
    return read.run(url, std::move(stop));
}

PageReader PublicPageProbe::reader() const {
    return [this](const std::string& url, Platform platform, std::stop_token stop) {
        return read(url, platform, std::move(stop));
    };
}

} // namespace skyvane
