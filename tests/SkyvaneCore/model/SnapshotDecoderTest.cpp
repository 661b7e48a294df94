// The one-pass reader of state.json against the tree reader: the same documents decode, to the same
// snapshot, and the same ones are refused.
#include "SkyvaneCore/model/SnapshotDecoder.h"

#include "SkyvaneCore/base/DecodeError.h"
#include "SkyvaneCore/base/IsoDate.h"
#include "SkyvaneCore/model/ModelJson.h"

#include <gtest/gtest.h>
#include <optional>

using namespace skyvane;

namespace {

// Turns a refusal into an empty optional so that the two readers can be compared as values.
// DecodeError alone counts as a refusal; an exception of another type passes through and fails the
// test.
std::optional<Snapshot> byTree(const std::string& text) {
    try {
        return decodeSnapshot(text);
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

// Takes the decoder by reference so that one instance can read many documents in a row, which
// shows whether an earlier document affects a later one.
std::optional<Snapshot> byDecoder(SnapshotDecoder& decoder, const std::string& text) {
    try {
        return decoder.decode(text);
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

// The first creator has links, title, session and message filled in, while the second keeps what
// create() and make() give it, so a round trip covers both shapes. The cases below search the
// encoded text for pieces of this data, such as the message "Live" and the handle "k", so a value
// changed here may have to change there too.
Snapshot sample() {
    Snapshot s;
    s.generatedAt = *parseIsoDate("2026-06-01T12:00:00Z");
    Creator c = Creator::create(*Uuid::parse("6F1C2A7E-0B7D-4C55-9E64-3D3C1B2A0F11"), Platform::twitch,
                                "mira", "Mira \"M\" / Ü 🎉", true);
    c.avatarURL = "https://cdn.example/a.png";
    Observation o = Observation::make(LiveState::live, s.generatedAt, 300);
    o.streamURL = "https://www.twitch.tv/mira";
    o.avatarURL = "https://cdn.example/b.png";
    // Tab, newline, backslash and U+0001 cannot stand raw in a JSON string, so the encoder has to
    // escape them and the decoder has to undo it. The creator's name adds quotes, a slash, a
    // two-byte letter and a four-byte emoji.
    o.title = "Tab\there, line\nthere, \\ and \u0001";
    o.sessionID = "s-1";
    o.displayName = "Mira";
    o.message = "Live";
    // The flag has to appear in the encoded text, because a case below replaces its false with a
    // string.
    o.noLiveShowDetected = false;
    s.creators.push_back({c, o});
    Creator k =
        Creator::create(*Uuid::parse("00000000-0000-4000-8000-000000000001"), Platform::kick, "k", "", false);
    s.creators.push_back({k, Observation::make(LiveState::offline, s.generatedAt, 60)});
    return s;
}

// `good` with its first occurrence of `from` replaced by `to`.
std::string edited(const std::string& good, const std::string& from, const std::string& to) {
    const auto at = good.find(from);
    // EXPECT is used because ASSERT can return only from a void function. A piece that is not
    // found is reported and the text comes back unedited, which keeps npos out of substr.
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? good : good.substr(0, at) + to + good.substr(at + from.size());
}

} // namespace

// A member given twice takes its last value: state 5 followed by "offline" decodes, "live"
// followed by 5 does not. A one-pass reader therefore cannot refuse a bad value as soon as it
// meets one, because a later value may replace it. The same holds for a whole creators list, where
// [1] does no harm if a good list follows.
TEST(SnapshotDecoder, DecodesAndRefusesExactlyWhatTheTreeReaderDoes) {
    const std::string good = encodeSnapshot(sample());
    // These pieces have to match the encoder's output character for character, including the space
    // after the colon. Links are written with escaped slashes, which is why the link cases search
    // for https:\/\/ instead of the plain form.
    const std::string id = "\"id\": \"6F1C2A7E-0B7D-4C55-9E64-3D3C1B2A0F11\"";
    const std::string state = "\"state\": \"live\"";
    // Also marks the place for a second creators list. That case needs generatedAt to be written
    // after the first list, so that the bad one comes last.
    const std::string gen = "\"generatedAt\": \"2026-06-01T12:00:00Z\"";
    struct Case {
        const char* name;
        std::string text;
        // Stated by hand for each case, so that two readers making the same mistake do not pass
        // just because they agree.
        bool decodes;
    };
    // Unknown members are ignored but still have to be valid JSON with numbers in the range of a
    // double: 1e999 is refused, while 1e-999 is accepted. The version must be whole in value, not
    // in spelling, so 1.0 and 10e-1 both pass and 1.5 fails. 4294967297 is 2^32 + 1 and would
    // become 1 if it were cut to 32 bits. The 20000 nested arrays would cost a reader that
    // recurses one stack frame or more per level.
    const std::vector<Case> cases = {
        {"as written", good, true},
        {"byte order mark", "\xEF\xBB\xBF" + good, true},
        {"half a byte order mark", "\xEF\xBB" + good, false},
        {"compact and reordered",
         R"({"schemaVersion":1,"creators":[{"observation":{"state":"offline","expiresAt":"2026-06-01T12:01:00Z","checkedAt":"2026-06-01T12:00:00Z"},"creator":{"notifications":true,"platform":"kick","name":"K","id":"00000000-0000-4000-8000-000000000001","handle":"k"}}],"generatedAt":"2026-06-01T12:00:00Z"})",
         true},
        {"empty watchlist", R"({"creators":[],"generatedAt":"2026-06-01T12:00:00Z","schemaVersion":1})",
         true},
        {"other schema version", R"({"creators":[],"generatedAt":"2026-06-01T12:00:00Z","schemaVersion":2})",
         true},
        {"version as 1.0", R"({"creators":[],"generatedAt":"2026-06-01T12:00:00Z","schemaVersion":1.0})",
         true},
        {"version as 10e-1", R"({"creators":[],"generatedAt":"2026-06-01T12:00:00Z","schemaVersion":10e-1})",
         true},
        {"version 1.5", R"({"creators":[],"generatedAt":"2026-06-01T12:00:00Z","schemaVersion":1.5})", false},
        {"version as text", R"({"creators":[],"generatedAt":"2026-06-01T12:00:00Z","schemaVersion":"1"})",
         false},
        {"version beyond 32 bits",
         R"({"creators":[],"generatedAt":"2026-06-01T12:00:00Z","schemaVersion":4294967297})", false},
        {"version beyond 64 bits",
         R"({"creators":[],"generatedAt":"2026-06-01T12:00:00Z","schemaVersion":99999999999999999999})",
         false},
        {"version null", R"({"creators":[],"generatedAt":"2026-06-01T12:00:00Z","schemaVersion":null})",
         false},
        {"no version", R"({"creators":[],"generatedAt":"2026-06-01T12:00:00Z"})", false},
        {"unknown members of every kind",
         R"({"x":{"a":[1,-2.5e3,true,false,null,{},[],"\u00e9\ud83c\udf89"]},"creators":[],"generatedAt":"2026-06-01T12:00:00Z","schemaVersion":1,"y":[[[[]]]]})",
         true},
        {"an unknown number too large for a double",
         R"({"x":1e999,"creators":[],"generatedAt":"2026-06-01T12:00:00Z","schemaVersion":1})", false},
        {"an unknown integer too long for a double",
         R"({"x":)" + std::string(400, '9') +
             R"(,"creators":[],"generatedAt":"2026-06-01T12:00:00Z","schemaVersion":1})",
         false},
        {"a tiny unknown number",
         R"({"x":1e-999,"creators":[],"generatedAt":"2026-06-01T12:00:00Z","schemaVersion":1})", true},
        {"leading zero", R"({"x":01,"creators":[],"generatedAt":"2026-06-01T12:00:00Z","schemaVersion":1})",
         false},
        {"bare minus", R"({"x":-,"creators":[],"generatedAt":"2026-06-01T12:00:00Z","schemaVersion":1})",
         false},
        {"trailing comma", R"({"creators":[],"generatedAt":"2026-06-01T12:00:00Z","schemaVersion":1,})",
         false},
        {"trailing comma in an array",
         R"({"x":[1,],"creators":[],"generatedAt":"2026-06-01T12:00:00Z","schemaVersion":1})", false},
        {"comment", "//\n" + good, false},
        {"trailing data", good + "x", false},
        {"trailing whitespace", good + " \r\n\t", true},
        {"truncated", good.substr(0, good.size() - 1), false},
        {"empty", "", false},
        {"an array", "[]", false},
        {"lone low surrogate", edited(good, "\"k\",", "\"\\udc00\","), false},
        {"high surrogate alone", edited(good, "\"k\",", "\"\\ud800x\","), false},
        {"escaped key", edited(good, id, "\"\\u0069d\": \"6F1C2A7E-0B7D-4C55-9E64-3D3C1B2A0F11\""), true},
        {"lower-case id", edited(good, id, "\"id\": \"6f1c2a7e-0b7d-4c55-9e64-3d3c1b2a0f11\""), true},
        {"bad id", edited(good, id, "\"id\": \"6F1C2A7E\""), false},
        {"control character in text", edited(good, "\"Live\"", "\"Li\x01ve\""), false},
        {"invalid UTF-8", edited(good, "\"Live\"", "\"Li\xC3\x28ve\""), false},
        {"overlong UTF-8", edited(good, "\"Live\"", "\"Li\xC0\xAFve\""), false},
        {"encoded surrogate", edited(good, "\"Live\"", "\"Li\xED\xA0\x80ve\""), false},
        {"beyond U+10FFFF", edited(good, "\"Live\"", "\"Li\xF4\x90\x80\x80ve\""), false},
        {"unknown state", edited(good, state, "\"state\": \"away\""), false},
        {"state null", edited(good, state, "\"state\": null"), false},
        {"state repeated, last valid", edited(good, state, "\"state\": 5, \"state\": \"offline\""), true},
        {"state repeated, last invalid", edited(good, state, "\"state\": \"live\", \"state\": 5"), false},
        {"creators repeated, first bad",
         edited(good, "\"creators\": [", "\"creators\": [1], \"creators\": ["), true},
        {"creators repeated, last bad", edited(good, gen, gen + ", \"creators\": [null]"), false},
        {"optional text null", edited(good, "\"message\": \"Live\"", "\"message\": null"), true},
        {"optional text a number", edited(good, "\"message\": \"Live\"", "\"message\": 1"), false},
        {"optional flag a string",
         edited(good, "\"noLiveShowDetected\": false", "\"noLiveShowDetected\": \"no\""), false},
        {"stream link not a URL", edited(good, R"(https:\/\/www.twitch.tv\/mira)", "not a link"), false},
        {"avatar link not a URL", edited(good, R"(https:\/\/cdn.example\/a.png)", "::"), false},
        {"avatar null",
         edited(good, "\"avatarURL\": \"https:\\/\\/cdn.example\\/a.png\"", "\"avatarURL\": null"), true},
        {"date with fractions", edited(good, gen, "\"generatedAt\": \"2026-06-01T12:00:00.5Z\""), false},
        {"notifications missing", edited(good, "\"notifications\": true,", ""), false},
        {"notifications a number", edited(good, "\"notifications\": true", "\"notifications\": 1"), false},
        {"entry not an object", edited(good, "\"creators\": [", "\"creators\": [[], "), false},
        {"observation null",
         R"({"creators":[{"creator":{"notifications":true,"platform":"kick","name":"K","id":"00000000-0000-4000-8000-000000000001","handle":"k"},"observation":null}],"generatedAt":"2026-06-01T12:00:00Z","schemaVersion":1})",
         false},
        {"deep unknown nesting",
         R"({"x":)" + std::string(20000, '[') + std::string(20000, ']') +
             R"(,"creators":[],"generatedAt":"2026-06-01T12:00:00Z","schemaVersion":1})",
         true},
    };
    // One decoder serves all cases, so good documents follow refused ones, and a decode that
    // stopped halfway must leave nothing behind that changes the next result.
    SnapshotDecoder decoder;
    for (int round = 0; round < 2; ++round) // the second time, with the links it has seen
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (round ? " (again)" : ""));
            const auto expected = byTree(c.text);
            // Tests the reference reader against the table first. ASSERT ends the whole test here,
            // so later cases do not run after a mismatch.
            ASSERT_EQ(expected.has_value(), c.decodes) << "the case itself";
            // Equal means that both are empty or that both hold equal snapshots, so a document
            // that both accept but read differently fails as well.
            EXPECT_EQ(byDecoder(decoder, c.text), expected);
        }
}

TEST(SnapshotDecoder, ReadsBackWhatTheEngineWrites) {
    SnapshotDecoder decoder;
    const Snapshot s = sample();
    EXPECT_EQ(decoder.decode(encodeSnapshot(s)), s);
    // The repeat meets ids, links and texts that this decoder has just read and has to give the
    // same snapshot again.
    EXPECT_EQ(decoder.decode(encodeSnapshot(s)), s);
}
