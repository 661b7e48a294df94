#pragma once

#include "SkyvaneCore/base/Time.h"
#include "SkyvaneCore/model/Creator.h"
#include "SkyvaneCore/model/Observation.h"

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skyvane {

// What the Whatnot detector reads off a profile page.
struct WhatnotPageEvidence {
    struct Show {
        // The detector keeps badges of up to 40 characters (of up to four bytes each); a card with
        // a longer one is not one the detector made, so it fails the show filter.
        static constexpr std::size_t kMaxBadgeBytes = 160;

        std::string url;
        std::string badge; // "Live · 12" on a live show
        std::optional<std::string> title;
        bool operator==(const Show&) const = default;
    };

    std::string profileHandle;
    bool profileLoaded = false;
    std::optional<bool> notFound;
    bool liveBadge = false;
    std::vector<Show> liveShows;
    bool challenge = false;
    std::optional<std::string> avatarURL;

    // Lifetime of one page result, when no longer one is asked for.
    static constexpr double kLifetime = 180;

    // Strict: a missing or mistyped required key (null included) throws DecodeError.
    static WhatnotPageEvidence decode(std::string_view json);
    std::string encode() const;

    // The creator's observation at `now`, expiring `lifetime` seconds later. Throws
    // AdapterError::invalidResponse for a challenge, an unloaded profile, another profile or platform.
    Observation observation(const Creator& creator, TimePoint now, double lifetime = kLifetime) const;

    // The show filter: a Whatnot https "/live/<UUID>" link with a "Live · <count>" badge of at most
    // kMaxBadgeBytes.
    static bool isLiveShow(const Show& show);

    bool operator==(const WhatnotPageEvidence&) const = default;
};

void to_json(nlohmann::json& j, const WhatnotPageEvidence& e);
void from_json(const nlohmann::json& j, WhatnotPageEvidence& e);

} // namespace skyvane
