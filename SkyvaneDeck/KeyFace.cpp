/*
 * Decides what a key shows and opens, using only a snapshot, a creator ID and the time passed in.
 * describeKey() looks up the entry and the snapshot's age once, then derives the live flag and the
 * label from both, so the two agree. The functions keep no state, and a missing snapshot or entry
 * is an ordinary input with its own result.
 */
#include "SkyvaneDeck/KeyFace.h"

#include "SkyvaneCore/model/SafeLink.h"

#include <cmath>

namespace skyvane {

namespace {

// Changes ASCII letters only; other bytes, those of UTF-8 sequences included, pass through
// untouched.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string labelFor(const std::optional<Snapshot>& snapshot, bool fresh, const std::string& id,
                     const CreatorSnapshot* entry, const Observation& observation) {
    // The order of these checks matters: without a fresh snapshot nothing can be said about the
    // creator, so OPEN APP wins over CHOOSE and REMOVED.
    if (!snapshot || !fresh)
        return "OPEN APP";
    if (id.empty())
        return "CHOOSE";
    if (!entry)
        return "REMOVED";
    return upper(label(observation.state));
}

// What a key opens when the observation holds no stream link.
std::string profileLinkOf(const Creator& creator) {
    // With no default case, a compiler can warn when a new platform is not handled here.
    switch (creator.platform) {
    case Platform::kick:
        // The site root for every Kick creator, as an all-digit handle's profile link is.
        return "https://" + std::string(webDomain(Platform::kick)) + "/";
    case Platform::whatnot:
    case Platform::poshmark:
    case Platform::tiktok:
    case Platform::facebook:
    case Platform::twitch:
    case Platform::youtube:
        break;
    }
    return creator.profileURL();
}

} // namespace

bool isFresh(const std::optional<Snapshot>& snapshot, TimePoint now) {
    // The absolute value also rejects a snapshot dated too far ahead: 89 seconds either way is
    // fresh, exactly 90 is not.
    return snapshot && std::fabs(secondsBetween(snapshot->generatedAt, now)) < 90.0;
}

const CreatorSnapshot* findEntry(const std::optional<Snapshot>& snapshot, const std::string& id) {
    if (!snapshot || id.empty())
        return nullptr;
    for (const CreatorSnapshot& entry : snapshot->creators)
        if (entry.creator.id.string() == id)
            return &entry;
    return nullptr;
}

KeyFace describeKey(const std::optional<Snapshot>& snapshot, const std::string& id, TimePoint now) {
    const CreatorSnapshot* entry = findEntry(snapshot, id);
    const bool fresh = isFresh(snapshot, now);
    const Observation observation = entry ? entry->observation.effective(now) : Observation{};

    KeyFace face;
    // Freshness is required here too: a live creator in a snapshot two minutes old gives live =
    // false and OPEN APP, while name, platform and picture link are still filled in.
    face.live = fresh && entry && observation.state == LiveState::live;
    face.label = labelFor(snapshot, fresh, id, entry, observation);
    if (entry) {
        face.name = entry->observation.displayName.value_or(entry->creator.name);
        face.platform = std::string(platformName(entry->creator.platform));
        face.avatarURL = entry->observation.avatarURL;
    } else {
        face.name = "Skyvane";
        face.platform = "Mossgate";
    }
    return face;
}

std::optional<std::string> keyPressLink(const CreatorSnapshot& entry) {
    const Creator& creator = entry.creator;
    const std::string link =
        entry.observation.streamURL ? *entry.observation.streamURL : profileLinkOf(creator);
    // The check applies to both sources, the stored stream link and the profile link.
    if (!SafeLink::allows(link, creator.platform))
        return std::nullopt;
    return link;
}

std::vector<InspectorCreator> inspectorCreators(const std::optional<Snapshot>& snapshot) {
    std::vector<InspectorCreator> list;
    if (!snapshot)
        return list;
    for (const CreatorSnapshot& entry : snapshot->creators)
        list.push_back({entry.creator.id.string(),
                        entry.creator.name + " \u00B7 " + std::string(platformName(entry.creator.platform))});
    return list;
}

} // namespace skyvane
