#pragma once

#include "SkyvaneCore/base/Time.h"
#include "SkyvaneCore/model/Snapshot.h"

#include <optional>
#include <string>
#include <vector>

namespace skyvane {

// What one key shows, decided from the shared state alone. Plain values, no Qt.
struct KeyFace {
    std::string name;
    std::string platform;
    std::string label;
    bool live = false;
    std::optional<std::string> avatarURL; // the stored observation's picture link

    bool operator==(const KeyFace&) const = default;
};

// Fresh while generatedAt lies less than 90 seconds from `now`, in either direction.
bool isFresh(const std::optional<Snapshot>& snapshot, TimePoint now);

// The entry whose creator ID, as upper-case UUID text, equals `id`; none for an empty id.
const CreatorSnapshot* findEntry(const std::optional<Snapshot>& snapshot, const std::string& id);

// The face of the key bound to creator `id` ("" when none is chosen) at `now`.
KeyFace describeKey(const std::optional<Snapshot>& snapshot, const std::string& id, TimePoint now);

// A key press: the stored stream link, else the profile link (the Kick site root for every Kick
// creator), exactly as given; none when the safe-link check refuses it.
std::optional<std::string> keyPressLink(const CreatorSnapshot& entry);

// The property inspector's list: each creator's ID and "name · Platform", in snapshot order.
struct InspectorCreator {
    std::string id;
    std::string name;
};
std::vector<InspectorCreator> inspectorCreators(const std::optional<Snapshot>& snapshot);

} // namespace skyvane
