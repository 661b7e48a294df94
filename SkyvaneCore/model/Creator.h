#pragma once

#include "SkyvaneCore/base/Uuid.h"
#include "SkyvaneCore/model/Platform.h"

#include <optional>
#include <string>
#include <string_view>

namespace skyvane {

// One watched creator. A plain value: creators read from a file are taken as stored.
struct Creator {
    Uuid id;
    Platform platform = Platform::whatnot;
    std::string handle;
    std::string name;
    std::optional<std::string> avatarURL;
    bool notifications = true;

    // Normalises and checks a typed handle and name; throws InputError with the user-facing text.
    static Creator create(const Uuid& id, Platform platform, std::string_view handle, std::string_view name,
                          bool notifications);

    // https link of the public profile; the platform's site root when the stored handle cannot form one.
    std::string profileURL() const;

    bool operator==(const Creator&) const = default;
};

} // namespace skyvane
