#pragma once

#include "SkyvaneCore/base/Time.h"
#include "SkyvaneCore/model/LiveState.h"

#include <optional>
#include <string>

namespace skyvane {

// The result of one check of one creator.
struct Observation {
    LiveState state = LiveState::unknown;
    TimePoint checkedAt{};
    TimePoint expiresAt{};
    std::optional<std::string> displayName;
    std::optional<std::string> avatarURL;
    std::optional<std::string> streamURL;
    std::optional<std::string> title;
    std::optional<std::string> sessionID;
    std::optional<std::string> message;
    std::optional<bool> noLiveShowDetected;

    // expiresAt is checkedAt plus ttl seconds; the optional fields start absent.
    static Observation make(LiveState state, TimePoint checkedAt, double ttl);

    // As shown at `at`: live, offline and no-live-show results read as unknown once strictly past expiresAt.
    Observation effective(TimePoint at) const;
    // Whether effective() ever changes this observation (at expiresAt).
    bool ages() const;

    // "No live show detected" when flagged, otherwise the state's label.
    std::string statusLabel() const;

    bool operator==(const Observation&) const = default;
};

} // namespace skyvane
