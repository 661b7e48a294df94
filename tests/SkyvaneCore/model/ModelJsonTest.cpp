/*
 * Checks the JSON form of the state file (Snapshot) and the tracking file (SavedTracking), along
 * with the IsoDate and Uuid text forms they contain. Tests encode the sample objects, compare the
 * exact text and decode it again, or damage one spot of a valid file and expect a DecodeError.
 * Writing is strict about layout, while reading tolerates unknown keys, null optionals and
 * lower-case UUIDs but no wrong types. Date tests take the clock's resolution into account, since
 * it decides which years can be held.
 */
#include "SkyvaneCore/model/ModelJson.h"

#include "SkyvaneCore/base/DecodeError.h"
#include "SkyvaneCore/base/IsoDate.h"
#include "SkyvaneCore/base/JsonRead.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace skyvane;

namespace {

// Upper case, the form Uuid::string() prints, so tests can compare output with it directly.
const char* kId = "0F8FAD5B-D9CB-469F-A165-70867728950E";

// avatarURL stays unset, so its key must be missing from the output, and the slash in the name
// shows how slashes are escaped.
Creator sampleCreator() {
    Creator c;
    c.id = *Uuid::parse(kId);
    c.platform = Platform::twitch;
    c.handle = "streamer";
    c.name = "Streamer / Name";
    c.notifications = true;
    return c;
}

// The 180 is a lifetime in seconds: checked at 16:10:40, the observation expires at 16:13:40.
Snapshot sampleSnapshot() {
    Observation o = Observation::make(LiveState::live, *parseIsoDate("2026-12-21T16:10:40Z"), 180);
    o.streamURL = "https://www.twitch.tv/streamer";
    o.sessionID = "123";
    Snapshot s;
    s.generatedAt = *parseIsoDate("2026-12-21T16:10:45Z");
    s.creators.push_back({sampleCreator(), o});
    return s;
}

} // namespace

TEST(ModelJson, StateFileIsPrettySortedAndLeavesOutAbsentKeys) {
    Snapshot s = sampleSnapshot();
    s.generatedAt += std::chrono::milliseconds(900); // fractions are cut off
    const std::string text = encodeSnapshot(s);
    EXPECT_EQ(text, R"({
  "creators": [
    {
      "creator": {
        "handle": "streamer",
        "id": "0F8FAD5B-D9CB-469F-A165-70867728950E",
        "name": "Streamer \/ Name",
        "notifications": true,
        "platform": "twitch"
      },
      "observation": {
        "checkedAt": "2026-12-21T16:10:40Z",
        "expiresAt": "2026-12-21T16:13:40Z",
        "sessionID": "123",
        "state": "live",
        "streamURL": "https:\/\/www.twitch.tv\/streamer"
      }
    }
  ],
  "generatedAt": "2026-12-21T16:10:45Z",
  "schemaVersion": 1
})");
    // s still holds the extra 900 ms, so the result is compared with a fresh sample: 16:10:45.9
    // was written as 16:10:45.
    EXPECT_EQ(decodeSnapshot(text), sampleSnapshot());
}

TEST(ModelJson, TrackingFileIsCompactAndRoundTrips) {
    SavedTracking t;
    t.creators.push_back(sampleCreator());
    t.creators.back().avatarURL = "https://cdn.example.test/a.png";
    t.notifiedSessions[kId] = "s-1";
    const std::string text = encodeSavedTracking(t);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find(R"("avatarURL":"https:\/\/cdn.example.test\/a.png")"), std::string::npos);
    EXPECT_EQ(decodeSavedTracking(text), t);
    // Lower-case UUIDs, null avatars and unknown keys are accepted on reading.
    const auto read = decodeSavedTracking(
        R"({"creators":[{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","platform":"kick","handle":"h","name":"n","avatarURL":null,"notifications":false,"x":1}],"notifiedSessions":{},"future":true})");
    EXPECT_EQ(read.creators.at(0).id, *Uuid::parse(kId));
    EXPECT_FALSE(read.creators.at(0).avatarURL);
    // Printing gives upper case whatever was read, so an ID's text matches the keys of
    // notifiedSessions again.
    EXPECT_EQ(read.creators.at(0).id.string(), kId);
}

// The first entry of each creator ID stands, whatever case its UUID text is in; later ones go, but
// must still be well formed.
TEST(ModelJson, ARepeatedCreatorIdKeepsItsFirstEntry) {
    const std::string lower = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // Pastes its arguments into the JSON unescaped, so they must not contain quotes or
    // backslashes.
    auto entry = [](const std::string& id, const char* platform, const char* handle) {
        return R"({"id":")" + id + R"(","platform":")" + platform + R"(","handle":")" + handle +
               R"(","name":"n","notifications":true})";
    };
    const std::string other = "1B4E28BA-2FA1-11D2-883F-0016D3CCA427";
    // Four entries but two IDs: the first, third and fourth are the same UUID, the third in lower
    // case. Parsed values are compared, not text, so first and other remain, in file order.
    const auto read = decodeSavedTracking(
        R"({"creators":[)" + entry(kId, "twitch", "first") + "," + entry(other, "kick", "other") + "," +
        entry(lower, "kick", "second") + "," + entry(kId, "whatnot", "third") +
        R"(],"notifiedSessions":{"0F8FAD5B-D9CB-469F-A165-70867728950E":"s"}})");
    ASSERT_EQ(read.creators.size(), 2u);
    EXPECT_EQ(read.creators[0].handle, "first");
    EXPECT_EQ(read.creators[0].platform, Platform::twitch);
    EXPECT_EQ(read.creators[1].handle, "other");
    EXPECT_EQ(read.notifiedSessions.size(), 1u);
    EXPECT_EQ(decodeSavedTracking(encodeSavedTracking(read)), read);
    // The second entry would be dropped as a repeat, yet its unknown platform still fails the
    // whole file.
    EXPECT_THROW(decodeSavedTracking(R"({"creators":[)" + entry(kId, "twitch", "first") + "," +
                                     entry(kId, "myspace", "second") + R"(],"notifiedSessions":{}})"),
                 DecodeError);
}

TEST(ModelJson, MalformedTrackingFilesFailToDecode) {
    const std::string creator =
        R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","platform":"twitch","handle":"h","name":"n","notifications":true})";
    // Swaps the first occurrence of from in an otherwise valid file, so a row fails because of
    // that one change. from must occur in creator, since replace throws on npos.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string c = creator;
        c.replace(c.find(from), from.size(), to);
        return R"({"creators":[)" + c + R"(],"notifiedSessions":{}})";
    };
    // The rows go from text that is not complete JSON, through missing or wrongly typed top-level
    // keys, to one damaged creator field each. Near misses count as errors: a capital in the
    // platform, a UUID one character short, in braces or with X for a dash, and 1 in place of
    // true.
    const std::string cases[] = {
        "",
        "{",
        R"({"creators":[)",
        "[]",
        R"({"creators":[]})",
        R"({"notifiedSessions":{}})",
        R"({"creators":null,"notifiedSessions":{}})",
        R"({"creators":[],"notifiedSessions":[]})",
        R"({"creators":[],"notifiedSessions":{"A":1}})",
        with(R"("twitch")", R"("Twitch")"),
        with(R"("twitch")", R"("myspace")"),
        with("0F8FAD5B-D9CB-469F-A165-70867728950E", "0F8FAD5B-D9CB-469F-A165-70867728950"),
        with("0F8FAD5B-D9CB-469F-A165-70867728950E", "{0F8FAD5B-D9CB-469F-A165-70867728950E}"),
        with("0F8FAD5B-D9CB-469F-A165-70867728950E", "0F8FAD5BXD9CB-469F-A165-70867728950E"),
        with(R"("notifications":true)", R"("notifications":1)"),
        with(R"("notifications":true)", R"("notifications":null)"),
        with(R"(,"notifications":true)", ""),
        with(R"("name":"n")", R"("name":5)"),
        with(R"("handle":"h")", R"("handle":null)"),
        with(R"("name":"n")", R"("name":"n","avatarURL":"not a url")"),
        with(R"("name":"n")", R"("name":"n","avatarURL":7)"),
        with(R"("name":"n")", "\"name\":\"\xC3\""), // invalid UTF-8
    };
    for (const auto& text : cases)
        EXPECT_THROW(decodeSavedTracking(text), DecodeError) << text;
}

TEST(ModelJson, MalformedStateFilesFailToDecode) {
    // The encoder makes the base text, so the snippets below must match its layout exactly, down
    // to the space after each colon and the escaped slashes.
    const std::string good = encodeSnapshot(sampleSnapshot());
    auto with = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        const auto at = s.find(from);
        // Names the snippet that no longer matches if the layout changes; without this, only the
        // exception that replace throws on npos would be seen.
        EXPECT_NE(at, std::string::npos) << from;
        s.replace(at, from.size(), to);
        return s;
    };
    // schemaVersion must be a whole number, so 1.5, true, a string and null are refused. Dates
    // have a single accepted form: no fraction, no +00:00 in place of Z, no 30 February and no
    // bare number.
    const std::string cases[] = {
        good.substr(0, good.size() / 2),
        with(R"("schemaVersion": 1)", R"("schemaVersion": 1.5)"),
        with(R"("schemaVersion": 1)", R"("schemaVersion": true)"),
        with(R"("schemaVersion": 1)", R"("schemaVersion": "1")"),
        with(R"("schemaVersion": 1)", R"("schemaVersion": null)"),
        with(R"("state": "live")", R"("state": "LIVE")"),
        with(R"("state": "live")", R"("state": "away")"),
        with(R"("checkedAt": "2026-12-21T16:10:40Z")", R"("checkedAt": "2026-12-21T16:10:40.250Z")"),
        with(R"("checkedAt": "2026-12-21T16:10:40Z")", R"("checkedAt": "2026-12-21T16:10:40+00:00")"),
        with(R"("checkedAt": "2026-12-21T16:10:40Z")", R"("checkedAt": "2026-02-30T16:10:40Z")"),
        with(R"("checkedAt": "2026-12-21T16:10:40Z")", R"("checkedAt": 1766333440)"),
        with(R"("generatedAt": "2026-12-21T16:10:45Z")", R"("generatedAt": null)"),
        with(R"("generatedAt": "2026-12-21T16:10:45Z",)", ""),
        with(R"("streamURL": "https:\/\/www.twitch.tv\/streamer")", R"("streamURL": "not a link")"),
        with(R"("sessionID": "123")", R"("sessionID": 123)"),
        with(R"("sessionID": "123")", R"("noLiveShowDetected": "yes")"),
        with(R"("creators": [)", R"("creators": {"a": )"),
    };
    for (const auto& text : cases)
        EXPECT_THROW(decodeSnapshot(text), DecodeError) << text;
}

TEST(ModelJson, ObservationWithOnlyRequiredKeysDecodes) {
    const auto o =
        nlohmann::json::parse(
            R"({"state":"offline","checkedAt":"2026-01-01T00:00:00Z","expiresAt":"2026-01-01T00:03:00Z","title":null})")
            .get<Observation>();
    EXPECT_EQ(o.state, LiveState::offline);
    EXPECT_FALSE(o.title);
    EXPECT_FALSE(o.noLiveShowDetected);
    // The null title was read as absent and is not written back, which leaves the three required
    // keys.
    EXPECT_EQ(nlohmann::json(o).size(), 3u);
}

TEST(IsoDate, FormatsAndParsesWholeSecondsOnly) {
    const auto t = parseIsoDate("2024-02-29T23:59:59Z");
    ASSERT_TRUE(t);
    EXPECT_EQ(formatIsoDate(*t), "2024-02-29T23:59:59Z");
    EXPECT_EQ(formatIsoDate(fromEpochSeconds(0)), "1970-01-01T00:00:00Z");
    // Half a second before the epoch belongs to the last second of 1969. Rounding toward zero
    // instead of down would print 1970-01-01T00:00:00Z.
    EXPECT_EQ(formatIsoDate(fromEpochSeconds(-0.5)), "1969-12-31T23:59:59Z");
    // 2023 has no 29 February, and hour 24 is not accepted as midnight. The T and the upper-case Z
    // are required as well.
    for (const char* bad : {"2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z", "2024-01-01T24:00:00Z",
                            "2024-01-01 00:00:00Z", "2024-01-01T00:00:00", "2024-01-01T00:00:00z"})
        EXPECT_FALSE(parseIsoDate(bad)) << bad;
}

// The clock's own range: with nanoseconds (libstdc++) about 1677-09-21 to 2262-04-11; wider clocks
// (libc++'s microseconds) hold every four-digit year.
constexpr bool kNanosecondClock = std::is_same_v<TimePoint::duration, std::chrono::nanoseconds>;

// The flag matters only on a nanosecond clock; a wider one is expected to accept every row.
struct RangeCase {
    const char* date;
    bool fitsNanoseconds;
};

// A signed 64-bit count of nanoseconds reaches about 9223372036.85 s either side of 1970. Its last
// whole second is therefore 23:47:16 and its first is 00:12:44, and the rows one second further
// out test those edges.
const RangeCase kRangeCases[] = {
    {"0000-01-01T00:00:00Z", false}, {"1600-01-01T00:00:00Z", false}, {"1677-09-21T00:12:43Z", false},
    {"1677-09-21T00:12:44Z", true},  {"1970-01-01T00:00:00Z", true},  {"2262-04-11T23:47:16Z", true},
    {"2262-04-11T23:47:17Z", false}, {"2560-01-01T00:00:00Z", false}, {"9999-12-31T23:59:59Z", false},
};

TEST(IsoDate, DatesTheClockCannotHoldAreRefusedNeverWrapped) {
    for (const auto& c : kRangeCases) {
        SCOPED_TRACE(c.date);
        const auto t = parseIsoDate(c.date);
        // On a wider clock the first operand is true, so each date must parse. Where a date is
        // accepted, formatting it back below shows that it did not wrap to another one.
        ASSERT_EQ(t.has_value(), !kNanosecondClock || c.fitsNanoseconds);
        if (t) {
            EXPECT_EQ(formatIsoDate(*t), c.date);
        }
    }
}

TEST(ModelJson, StateFileWithADateTheClockCannotHoldIsUnreadable) {
    const std::string good = encodeSnapshot(sampleSnapshot());
    const std::string_view keys[] = {"generatedAt", "checkedAt", "expiresAt"};
    // Reads back the field that key names; a key other than the first two falls through to
    // expiresAt.
    auto dateAt = [](const Snapshot& s, std::string_view key) {
        const auto& o = s.creators.at(0).observation;
        return key == "generatedAt" ? s.generatedAt : key == "checkedAt" ? o.checkedAt : o.expiresAt;
    };
    for (const auto key : keys) {
        for (const auto& c : kRangeCases) {
            SCOPED_TRACE(std::string(key) + " " + c.date);
            auto j = nlohmann::json::parse(good);
            // generatedAt sits at the top level, the other two inside the observation. This has to
            // be a reference, or the new date would go into a copy and j would stay unchanged.
            auto& holder = key == "generatedAt" ? j : j["creators"][0]["observation"];
            holder[std::string(key)] = c.date;
            // nlohmann writes slashes unescaped, so the accepted rows also show that the decoder
            // does not insist on the encoder's own \/ form.
            const std::string text = j.dump(2);
            if (!kNanosecondClock || c.fitsNanoseconds) {
                EXPECT_EQ(formatIsoDate(dateAt(decodeSnapshot(text), key)), c.date);
            } else {
                EXPECT_THROW(decodeSnapshot(text), DecodeError);
            }
        }
    }
}

TEST(Uuid, ParsesCanonicalFormsAndPrintsUpperCase) {
    const auto u = Uuid::random();
    EXPECT_EQ(Uuid::parse(u.string()), u);
    // Index 14 is the first character after the second dash, the UUID version digit, which is 4
    // for random ones.
    EXPECT_EQ(u.string()[14], '4');
    EXPECT_NE(Uuid::random(), u);
    // The rows have one character too few, one too many, a space for a dash, and a G, which is not
    // a hex digit.
    for (const char* bad :
         {"", "0F8FAD5B-D9CB-469F-A165-70867728950", "0F8FAD5B-D9CB-469F-A165-70867728950EE",
          "0F8FAD5B D9CB-469F-A165-70867728950E", "0F8FAD5B-D9CB-469F-A165-70867728950G"})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
}

TEST(ModelJson, DirectEncodersWriteWhatTheJsonTreeWrites) {
    Snapshot s = sampleSnapshot();
    Creator odd = sampleCreator();
    odd.id = Uuid::random();
    odd.platform = Platform::whatnot;
    // Mixes what an encoder must treat differently: quote, backslash and slash, control characters
    // with a short escape and without one, 0x7f, and UTF-8 sequences of two and four bytes.
    odd.name = "quote\" back\\slash /slash \t\n\r\b\f \x01\x1f\x7f caf\xC3\xA9 \xF0\x9F\x8E\xB2";
    odd.avatarURL = "https://cdn.example.test/a b.png";
    odd.notifications = false;
    Observation o = Observation::make(LiveState::unknown, *parseIsoDate("2026-12-21T16:10:40Z"), 60);
    o.displayName = "Display";
    o.avatarURL = "https://cdn.example.test/o.png";
    // An empty title is present, not absent, so its key must still be written.
    o.title = "";
    o.message = "Checking…";
    o.noLiveShowDetected = true;
    s.creators.push_back({odd, o});
    // The generic tree is the reference and the comparison is byte for byte, so a field added to
    // only one of the two paths, or a different key order, fails here.
    EXPECT_EQ(encodeSnapshot(s), json::dump(nlohmann::json(s), true));
    EXPECT_EQ(encodeSnapshot(Snapshot{}), json::dump(nlohmann::json(Snapshot{}), true));

    SavedTracking t;
    t.creators = {sampleCreator(), odd};
    // One ID is random, so the two keys can sort either way from run to run; both encoders must
    // order them alike.
    t.notifiedSessions = {{odd.id.string(), "s/1"}, {kId, "s\"2"}};
    EXPECT_EQ(encodeSavedTracking(t), json::dump(nlohmann::json(t), false));
    EXPECT_EQ(encodeSavedTracking(SavedTracking{}), R"({"creators":[],"notifiedSessions":{}})");
}

TEST(ModelJson, InvalidUtf8IsWrittenAsReplacementCharacters) {
    SavedTracking t;
    t.creators.push_back(sampleCreator());
    // 0xC3 needs a continuation byte, but 0x28 is a plain parenthesis, so only the 0xC3 is
    // replaced and the parenthesis stays. ED A0 80 would encode a surrogate, which UTF-8 forbids,
    // and gives one replacement per byte; 0xFF adds the last, five in all.
    t.creators[0].name = "a\xC3\x28z\xED\xA0\x80\xFF";
    // Decoding refuses invalid UTF-8, so without the replacement the program could not read back
    // its own file.
    const auto read = decodeSavedTracking(encodeSavedTracking(t));
    EXPECT_EQ(read.creators[0].name, "a\xEF\xBF\xBD(z\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}
