#pragma once

#include "SkyvaneCore/model/CreatorSnapshot.h"
#include "SkyvaneCore/model/SavedTracking.h"
#include "SkyvaneCore/model/Snapshot.h"

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

// JSON forms of the model types, as tracking.json and state.json hold them. Decoders are strict
// and throw DecodeError; optional values are left out when absent.
namespace skyvane {

void to_json(nlohmann::json& j, const Creator& c);
void from_json(const nlohmann::json& j, Creator& c);
void to_json(nlohmann::json& j, const Observation& o);
void from_json(const nlohmann::json& j, Observation& o);
void to_json(nlohmann::json& j, const CreatorSnapshot& s);
void from_json(const nlohmann::json& j, CreatorSnapshot& s);
void to_json(nlohmann::json& j, const Snapshot& s);
void from_json(const nlohmann::json& j, Snapshot& s);
void to_json(nlohmann::json& j, const SavedTracking& t);
void from_json(const nlohmann::json& j, SavedTracking& t);

// tracking.json: compact. state.json: pretty with sorted keys.
std::string encodeSavedTracking(const SavedTracking& t);
// The same bytes into `out`, replacing what it held and keeping its room for the next time.
void encodeSavedTracking(const SavedTracking& t, std::string& out);
SavedTracking decodeSavedTracking(std::string_view bytes);
std::string encodeSnapshot(const Snapshot& s);
// encodeSnapshot in two parts, body + tail: everything up to the end of "creators" (what the file
// shows), and the rest, which holds generatedAt.
std::string encodeSnapshotBody(const Snapshot& s);
std::string encodeSnapshotTail(TimePoint generatedAt, int schemaVersion);
Snapshot decodeSnapshot(std::string_view bytes);

} // namespace skyvane
