/*
 * Converts the model types to and from JSON by two routes. The to_json and from_json overloads
 * work on a parsed tree and call each other through the library's get and assignment, from
 * Snapshot down to Creator and Observation. The encode functions bypass the tree and write text
 * directly, while the decode functions parse text and use the from_json overloads. Both routes
 * must agree on key names and on leaving out empty optionals, so a field change has to be made in
 * to_json, from_json and the matching write function.
 */
#include "SkyvaneCore/model/ModelJson.h"

#include "SkyvaneCore/base/IsoDate.h"
#include "SkyvaneCore/base/JsonRead.h"
#include "SkyvaneCore/base/JsonTextWriter.h"

#include <nlohmann/json.hpp>
#include <unordered_set>

namespace skyvane {

namespace {

// An empty optional leaves its key out instead of writing null.
void putOptional(nlohmann::json& j, const char* key, const std::optional<std::string>& v) {
    if (v)
        j[key] = *v;
}

} // namespace

void to_json(nlohmann::json& j, const Creator& c) {
    j = nlohmann::json::object();
    j["id"] = c.id.string();
    j["platform"] = std::string(rawValue(c.platform));
    j["handle"] = c.handle;
    j["name"] = c.name;
    putOptional(j, "avatarURL", c.avatarURL);
    j["notifications"] = c.notifications;
}

// Checks form only: the ID must parse and the platform be known, but handle and name are not put
// through the rules of Creator::create.
void from_json(const nlohmann::json& j, Creator& c) {
    json::requireObject(j, "creator");
    const auto id = Uuid::parse(json::requireString(j, "id"));
    if (!id)
        throw DecodeError("The value of “id” is not a UUID.");
    const auto platform = platformFromRawValue(json::requireString(j, "platform"));
    if (!platform)
        throw DecodeError("The value of “platform” is not a known platform.");
    c.id = *id;
    c.platform = *platform;
    c.handle = json::requireString(j, "handle");
    c.name = json::requireString(j, "name");
    c.avatarURL = json::optionalUrl(j, "avatarURL");
    c.notifications = json::requireBool(j, "notifications");
}

void to_json(nlohmann::json& j, const Observation& o) {
    j = nlohmann::json::object();
    j["state"] = std::string(rawValue(o.state));
    j["checkedAt"] = formatIsoDate(o.checkedAt);
    j["expiresAt"] = formatIsoDate(o.expiresAt);
    putOptional(j, "displayName", o.displayName);
    putOptional(j, "avatarURL", o.avatarURL);
    putOptional(j, "streamURL", o.streamURL);
    putOptional(j, "title", o.title);
    putOptional(j, "sessionID", o.sessionID);
    putOptional(j, "message", o.message);
    // Three cases are kept apart: true, false and not stated. A stored false is written, and only
    // an empty optional drops the key.
    if (o.noLiveShowDetected)
        j["noLiveShowDetected"] = *o.noLiveShowDetected;
}

void from_json(const nlohmann::json& j, Observation& o) {
    json::requireObject(j, "observation");
    const auto state = liveStateFromRawValue(json::requireString(j, "state"));
    if (!state)
        throw DecodeError("The value of “state” is not a known state.");
    o.state = *state;
    o.checkedAt = json::requireDate(j, "checkedAt");
    o.expiresAt = json::requireDate(j, "expiresAt");
    o.displayName = json::optionalString(j, "displayName");
    o.avatarURL = json::optionalUrl(j, "avatarURL");
    o.streamURL = json::optionalUrl(j, "streamURL");
    o.title = json::optionalString(j, "title");
    o.sessionID = json::optionalString(j, "sessionID");
    o.message = json::optionalString(j, "message");
    o.noLiveShowDetected = json::optionalBool(j, "noLiveShowDetected");
}

void to_json(nlohmann::json& j, const CreatorSnapshot& s) {
    j = nlohmann::json::object();
    j["creator"] = s.creator;
    j["observation"] = s.observation;
}

void from_json(const nlohmann::json& j, CreatorSnapshot& s) {
    json::requireObject(j, "creators");
    s.creator = json::member(j, "creator").get<Creator>();
    s.observation = json::member(j, "observation").get<Observation>();
}

void to_json(nlohmann::json& j, const Snapshot& s) {
    j = nlohmann::json::object();
    j["schemaVersion"] = s.schemaVersion;
    j["generatedAt"] = formatIsoDate(s.generatedAt);
    j["creators"] = s.creators;
}

void from_json(const nlohmann::json& j, Snapshot& s) {
    json::requireObject(j, "snapshot");
    const long long version = json::requireInteger(j, "schemaVersion");
    // The test comes before the narrowing cast, so 2147483648 is refused instead of turning into
    // another number.
    if (version < INT32_MIN || version > INT32_MAX)
        throw DecodeError("The value of “schemaVersion” is out of range.");
    s.schemaVersion = static_cast<int>(version);
    s.generatedAt = json::requireDate(j, "generatedAt");
    // The target may already hold entries, and the loop below only appends.
    s.creators.clear();
    // One malformed element throws and ends the whole read. Repeated creator IDs are kept here,
    // unlike in SavedTracking.
    for (const auto& element : json::requireArray(j, "creators"))
        s.creators.push_back(element.get<CreatorSnapshot>());
}

void to_json(nlohmann::json& j, const SavedTracking& t) {
    j = nlohmann::json::object();
    j["creators"] = t.creators;
    j["notifiedSessions"] = t.notifiedSessions;
}

void from_json(const nlohmann::json& j, SavedTracking& t) {
    json::requireObject(j, "tracking");
    t.creators.clear();
    // One entry per creator ID. A hand-edited or merged file may repeat one: the first entry stands
    // and later ones are dropped (the next save writes the list without them), rather than losing
    // the whole watchlist over something a user cannot see.
    std::unordered_set<Uuid> seen;
    for (const auto& element : json::requireArray(j, "creators")) {
        // Each entry is decoded in full before its ID is looked up, so a repeated entry that is
        // malformed still fails the read.
        Creator creator = element.get<Creator>();
        if (seen.insert(creator.id).second)
            t.creators.push_back(std::move(creator));
    }
    const auto& sessions = json::member(j, "notifiedSessions");
    // Without this test an array would pass into the loop, where items() gives its indexes as
    // keys.
    if (!sessions.is_object())
        throw DecodeError("The value of “notifiedSessions” is not an object.");
    t.notifiedSessions.clear();
    for (const auto& [key, value] : sessions.items()) {
        // Null is refused as well; a creator without a session is expected to have no key at all.
        if (!value.is_string())
            throw DecodeError("A session in “notifiedSessions” is not a string.");
        t.notifiedSessions[key] = value.get<std::string>();
    }
}

namespace {

// The files are written directly, keys in sorted order, without building a JSON tree: state.json is
// rewritten every few seconds for the whole watchlist.
void writeOptional(JsonTextWriter& w, const char* key, const std::optional<std::string>& v) {
    // Key and value are written together or not at all, since a key without a value would break
    // the object.
    if (v) {
        w.key(key);
        w.value(*v);
    }
}

// The sorted order comes only from the order of these calls, so a new field must be inserted at
// its alphabetical place.
void writeCreator(JsonTextWriter& w, const Creator& c) {
    w.beginObject();
    writeOptional(w, "avatarURL", c.avatarURL);
    w.key("handle");
    w.value(c.handle);
    w.key("id");
    w.value(c.id.string());
    w.key("name");
    w.value(c.name);
    w.key("notifications");
    w.value(c.notifications);
    w.key("platform");
    w.value(rawValue(c.platform));
    w.endObject();
}

// Order is by character code across required and optional fields alike: "sessionID", "state",
// "streamURL", "title".
void writeObservation(JsonTextWriter& w, const Observation& o) {
    w.beginObject();
    writeOptional(w, "avatarURL", o.avatarURL);
    w.key("checkedAt");
    w.value(formatIsoDate(o.checkedAt));
    writeOptional(w, "displayName", o.displayName);
    w.key("expiresAt");
    w.value(formatIsoDate(o.expiresAt));
    writeOptional(w, "message", o.message);
    if (o.noLiveShowDetected) {
        w.key("noLiveShowDetected");
        w.value(*o.noLiveShowDetected);
    }
    writeOptional(w, "sessionID", o.sessionID);
    w.key("state");
    w.value(rawValue(o.state));
    writeOptional(w, "streamURL", o.streamURL);
    writeOptional(w, "title", o.title);
    w.endObject();
}

} // namespace

std::string encodeSavedTracking(const SavedTracking& t) {
    std::string out;
    encodeSavedTracking(t, out);
    return out;
}

// Replaces whatever out held, so a caller can pass the same string for each save. The reserve is
// an estimate that spares reallocations: 3 creators and 2 sessions give 64 + 576 + 128 = 768
// bytes, and longer content simply grows the string.
void encodeSavedTracking(const SavedTracking& t, std::string& out) {
    out.clear();
    out.reserve(64 + t.creators.size() * 192 + t.notifiedSessions.size() * 64);
    JsonTextWriter w(out, false);
    w.beginObject();
    w.key("creators");
    w.beginArray();
    for (const auto& c : t.creators)
        writeCreator(w, c);
    w.endArray();
    w.key("notifiedSessions");
    w.beginObject();
    for (const auto& [id, session] : t.notifiedSessions) { // std::map: sorted
        w.key(id);
        w.value(session);
    }
    w.endObject();
    w.endObject();
}

// Nothing is caught here, so a DecodeError thrown by the readers reaches the caller.
SavedTracking decodeSavedTracking(std::string_view bytes) {
    return json::parse(bytes).get<SavedTracking>();
}

// Returns an unfinished document that depends on the creators alone. The time and version are left
// to encodeSnapshotTail, so the same body can be joined to a newer tail without encoding the
// creators again.
std::string encodeSnapshotBody(const Snapshot& s) {
    std::string out;
    out.reserve(128 + s.creators.size() * 768);
    JsonTextWriter w(out, true);
    w.beginObject();
    w.key("creators");
    w.beginArray();
    for (const auto& cs : s.creators) {
        w.beginObject();
        w.key("creator");
        writeCreator(w, cs.creator);
        w.key("observation");
        writeObservation(w, cs.observation);
        w.endObject();
    }
    w.endArray();
    return out; // the writer's object stays open: the tail closes it
}

// Fits only directly after encodeSnapshotBody: the leading comma relies on "creators" having been
// written, which happens even for an empty list. Both names sort after "creators", which keeps the
// top level in order.
std::string encodeSnapshotTail(TimePoint generatedAt, int schemaVersion) {
    // The two members that follow "creators" at the top level, then the closing brace.
    std::string out = ",\n  \"generatedAt\": \"";
    // The date is put between the quotes without JSON escaping, so formatIsoDate must yield no
    // quote, backslash or control character.
    out += formatIsoDate(generatedAt);
    out += "\",\n  \"schemaVersion\": ";
    out += std::to_string(schemaVersion);
    out += "\n}";
    return out;
}

std::string encodeSnapshot(const Snapshot& s) {
    return encodeSnapshotBody(s) + encodeSnapshotTail(s.generatedAt, s.schemaVersion);
}

// Needs body and tail together; the body alone lacks its closing brace and does not parse.
Snapshot decodeSnapshot(std::string_view bytes) {
    return json::parse(bytes).get<Snapshot>();
}

} // namespace skyvane
