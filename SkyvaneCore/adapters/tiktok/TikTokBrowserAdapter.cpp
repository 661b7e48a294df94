/*
 * Reads the live pages of the leading creators in turn and turns each into an observation;
 * creators beyond the limit get an unsupported one without a read. A failure stays with its
 * creator, because observe converts every exception into an error observation and the loop goes
 * on.
 */
#include "SkyvaneCore/adapters/tiktok/TikTokBrowserAdapter.h"

#include "SkyvaneCore/http/AdapterError.h"
#include "SkyvaneCore/pages/TikTokPageEvidence.h"

namespace skyvane {

TikTokBrowserAdapter::TikTokBrowserAdapter(PageReader readPage, NowFunction now)
    : m_readPage(std::move(readPage)), m_now(std::move(now)) {}

ObservationMap TikTokBrowserAdapter::fetch(const std::vector<Creator>& creators, TimePoint now,
                                           std::stop_token stop) const {
    ObservationMap results;
    for (std::size_t i = 0; i < creators.size(); ++i) {
        // The limit goes by position: with five creators, indexes 0 to 2 are read and 3 and 4 are
        // not.
        if (i < kReadLimit) {
            results[creators[i].id] = observe(creators[i], now, stop);
            continue;
        }
        Observation o = Observation::make(LiveState::unsupported, now, TikTokPageEvidence::kLifetime);
        o.message = "The TikTok experiment is limited to three creators.";
        results[creators[i].id] = o;
    }
    return results;
}

// A judged page carries the moment its read ended; a failure carries the pass's time.
Observation TikTokBrowserAdapter::observe(const Creator& creator, TimePoint passTime,
                                          std::stop_token stop) const {
    try {
        const auto bytes = m_readPage(tiktokLivePage(creator), Platform::tiktok, stop);
        TikTokPageEvidence evidence;
        // Decoding failures are renamed here, but the outer handler then treats them like a failed
        // read.
        try {
            evidence = TikTokPageEvidence::decode(bytes);
        } catch (const std::exception&) {
            throw AdapterError::invalidResponse();
        }
        // m_now is called after the read, so the time spent loading does not make the result look
        // older.
        return evidence.observation(creator, m_now());
    } catch (...) {
        Observation o = Observation::make(LiveState::error, passTime, TikTokPageEvidence::kLifetime);
        o.streamURL = creator.profileURL();
        o.message =
            "TikTok\u2019s current room could not be verified. Access or page structure may have changed.";
        return o;
    }
}

} // namespace skyvane
