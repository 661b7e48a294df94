/*
 * Provides two platform adapters whose results come from a function handed over at construction,
 * so a test decides what a fetch returns, throws or waits for. Platform and interval stay fixed
 * for the adapter's life. answerAll() builds a ready-made function for the plain adapter.
 */
#pragma once

#include "SkyvaneCore/engine/PlatformAdapter.h"
#include "SkyvaneCore/engine/ProgressivePlatformAdapter.h"

#include <atomic>
#include <functional>

namespace skyvane::test {

// An adapter that answers from a test-supplied function and counts its fetches.
class FakeAdapter : public PlatformAdapter {
public:
    using Answer = std::function<ObservationMap(const std::vector<Creator>&, TimePoint, std::stop_token)>;

    FakeAdapter(Platform platform, double interval, Answer answer, bool quotaBound = false)
        : m_platform(platform), m_interval(interval), m_answer(std::move(answer)), m_quotaBound(quotaBound) {}

    Platform platform() const override { return m_platform; }
    double interval() const override { return m_interval; }
    bool quotaBound() const override { return m_quotaBound; }
    ObservationMap fetch(const std::vector<Creator>& creators, TimePoint now,
                         std::stop_token stop) const override {
        // Counted before the answer runs, so a fetch that throws or is still blocked is included.
        ++m_fetches;
        return m_answer(creators, now, stop);
    }
    int fetches() const { return m_fetches; }

private:
    Platform m_platform;
    double m_interval;
    Answer m_answer;
    bool m_quotaBound;
    // Mutable because fetch() is const, and atomic so that a test can read the count while another
    // thread fetches.
    mutable std::atomic<int> m_fetches{0};
};

// A page-style adapter that answers from a test-supplied function, reporting through the callback;
// a fetch without one reports to nobody.
class FakeProgressiveAdapter : public ProgressivePlatformAdapter {
public:
    using Report = std::function<ObservationMap(const std::vector<Creator>&, TimePoint, const ResultCallback&,
                                                std::stop_token)>;

    FakeProgressiveAdapter(Platform platform, double interval, Report report)
        : m_platform(platform), m_interval(interval), m_report(std::move(report)) {}

    Platform platform() const override { return m_platform; }
    double interval() const override { return m_interval; }
    ObservationMap fetch(const std::vector<Creator>& creators, TimePoint now,
                         std::stop_token stop) const override {
        // The callback does nothing but is callable, so the report function can use it without a
        // check and serves both overloads.
        return m_report(
            creators, now, [](const Uuid&, const Observation&) {}, stop);
    }
    ObservationMap fetch(const std::vector<Creator>& creators, TimePoint now, const ResultCallback& onResult,
                         std::stop_token stop) const override {
        return m_report(creators, now, onResult, stop);
    }

private:
    Platform m_platform;
    double m_interval;
    Report m_report;
};

// Every creator in one state, with an optional session ID.
inline FakeAdapter::Answer answerAll(LiveState state, std::function<std::string()> session = {}) {
    // State and session function are captured by value, so the answer can outlive this call. The
    // stop token is ignored: the map is complete even after a stop was requested.
    return [state, session](const std::vector<Creator>& creators, TimePoint now, std::stop_token) {
        ObservationMap map;
        for (const auto& c : creators) {
            Observation o = Observation::make(state, now, 180);
            // Called once for each creator in each fetch, so a generating function can give every
            // creator a different ID. Without a function the observation keeps what make() gave
            // it.
            if (session)
                o.sessionID = session();
            map[c.id] = o;
        }
        return map;
    };
}

} // namespace skyvane::test
