#pragma once

#include "SkyvaneCore/base/Time.h"
#include "SkyvaneCore/model/Creator.h"
#include "SkyvaneCore/model/Observation.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace skyvane {

// What the TikTok detector reads off a live page.
struct TikTokPageEvidence {
    std::string requestedHandle;
    std::string headerHandle;
    bool liveTitle = false;
    bool roomLoaded = false;
    bool viewersVisible = false;
    bool ended = false;
    bool challenge = false;
    std::optional<std::string> displayName;
    std::optional<std::string> avatarURL;

    static constexpr double kLifetime = 180;

    // Strict: a missing or mistyped required key (null included) throws DecodeError.
    static TikTokPageEvidence decode(std::string_view json);
    std::string encode() const;

    // Title, room and viewers shown and the live not ended.
    bool liveMarkers() const { return liveTitle && roomLoaded && viewersVisible && !ended; }

    // The creator's observation at `now`. Throws AdapterError::invalidResponse for a challenge,
    // a page requested for another handle, or a creator of another platform.
    Observation observation(const Creator& creator, TimePoint now) const;

    bool operator==(const TikTokPageEvidence&) const = default;
};

void to_json(nlohmann::json& j, const TikTokPageEvidence& e);
void from_json(const nlohmann::json& j, TikTokPageEvidence& e);

// A TikTok creator's live page: the profile link with "/live" appended.
std::string tiktokLivePage(const Creator& creator);

} // namespace skyvane
