/*
 * Reads Whatnot profile pages on a small set of concurrent threads and reports each result as it
 * arrives. fetch starts the first reads; each thread runs observe and pushes its result into
 * Completions, and the fetching thread pops it, calls the callback and starts the next read.
 * validate reads the same page for one creator but lets failures reach the caller.
 */
#include "SkyvaneCore/adapters/whatnot/WhatnotBrowserAdapter.h"

#include "SkyvaneCore/http/AdapterError.h"
#include "SkyvaneCore/pages/WhatnotPageEvidence.h"
#include "SkyvaneCore/pages/WhatnotVerdict.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace skyvane {

namespace {

// Results of the reads in flight, in completion order.
struct Completions {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::pair<Uuid, Observation>> done;

    // Called from the read threads. One waiting consumer is enough for notify_one.
    void push(const Uuid& id, Observation o) {
        std::lock_guard lock(mutex);
        done.emplace_back(id, std::move(o));
        ready.notify_one();
    }
    std::pair<Uuid, Observation> pop() {
        std::unique_lock lock(mutex);
        // The predicate covers results pushed before the wait and spurious wake-ups, so front is
        // never taken from an empty queue.
        ready.wait(lock, [&] { return !done.empty(); });
        auto first = std::move(done.front());
        done.pop_front();
        return first;
    }
};

} // namespace

WhatnotBrowserAdapter::WhatnotBrowserAdapter(PageReader readPage, NowFunction now)
    : m_readPage(std::move(readPage)), m_now(std::move(now)) {}

double WhatnotBrowserAdapter::lifetime(std::size_t count) {
    constexpr double kReadLength = 20; // the page read's time limit
    // A pass can start late and run a round long (a slow start, reads that end at their limit),
    // and the engine notices a due check only at its next wake-up.
    constexpr double kEngineWake = 10;
    // For 7 creators this is ceil(7 / 3) = 3 rounds, so the sum below is 120 + 4 * 20 + 10 = 210.
    // The cast matters: integer division would give 2.
    const double rounds = std::ceil(static_cast<double>(count) / kReadsInFlight);
    return std::max(WhatnotPageEvidence::kLifetime, kInterval + (rounds + 1) * kReadLength + kEngineWake);
}

ObservationMap WhatnotBrowserAdapter::fetch(const std::vector<Creator>& creators, TimePoint now,
                                            std::stop_token stop) const {
    return fetch(
        creators, now, [](const Uuid&, const Observation&) {}, std::move(stop));
}

ObservationMap WhatnotBrowserAdapter::fetch(const std::vector<Creator>& creators, TimePoint,
                                            const ResultCallback& onResult, std::stop_token stop) const {
    const double ttl = lifetime(creators.size());
    // Must be declared before reads: locals are destroyed in reverse order, so the threads are
    // joined before the queue they push into goes away.
    Completions completions;
    std::vector<std::jthread> reads; // joined on the way out, whatever happens
    reads.reserve(creators.size());
    std::size_t next = 0;
    auto enqueue = [&] {
        const Creator& creator = creators[next++];
        // creator refers into the caller's vector, which must stay unchanged until fetch returns.
        reads.emplace_back([this, &creator, &completions, ttl, stop] {
            // observe catches everything, so each started read pushes one result. A read without
            // one would leave pop waiting forever.
            completions.push(creator.id, observe(creator, ttl, stop));
        });
    };
    while (next < creators.size() && next < static_cast<std::size_t>(kReadsInFlight))
        enqueue();

    ObservationMap results;
    // next is the number of reads started and grows inside the loop. With 5 creators it begins at
    // 3, the first two answers raise it to 5, and the loop ends after five answers.
    for (std::size_t answered = 0; answered < next; ++answered) {
        auto [id, observation] = completions.pop();
        results[id] = observation;
        // Runs on the thread that called fetch, so callbacks of one pass never overlap.
        onResult(id, observation);
        // After a stop no new read starts, but those in flight are still collected. Creators not
        // yet started are then absent from the results.
        if (!stop.stop_requested() && next < creators.size())
            enqueue();
    }
    return results;
}

Observation WhatnotBrowserAdapter::observe(const Creator& creator, double ttl, std::stop_token stop) const {
    try {
        const auto bytes = m_readPage(creator.profileURL(), Platform::whatnot, stop);
        WhatnotPageEvidence evidence;
        try {
            evidence = WhatnotPageEvidence::decode(bytes);
        } catch (const std::exception&) {
            throw AdapterError::invalidResponse();
        }
        return evidence.observation(creator, m_now(), ttl);
    } catch (...) {
        // Stamped when the failure is known, not when the pass began, and given the same lifetime
        // as a success.
        Observation o = Observation::make(LiveState::error, m_now(), ttl);
        o.message = "Can\u2019t get a fresh status right now. We\u2019ll check again automatically. Click to "
                    "open Whatnot.";
        return o;
    }
}

CreatorValidation WhatnotBrowserAdapter::validate(const Creator& creator, std::stop_token stop) const {
    const auto bytes = m_readPage(creator.profileURL(), Platform::whatnot, std::move(stop));
    WhatnotPageEvidence evidence;
    try {
        evidence = WhatnotPageEvidence::decode(bytes);
    } catch (const std::exception&) {
        throw AdapterError::invalidResponse();
    }
    return whatnotVerdict(evidence, creator);
}

} // namespace skyvane
