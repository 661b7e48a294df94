/*
 * Checks parseInternetDate on three sides: offset spellings that name one moment must give equal
 * time points, near-miss texts must be refused, and moments near the ends of a 64-bit nanosecond
 * clock must be judged in UTC.
 */
#include "SkyvaneCore/base/InternetDate.h"

#include "SkyvaneCore/base/IsoDate.h"

#include <gtest/gtest.h>

using namespace skyvane;

TEST(InternetDate, ReadsTheOffsetFormsServicesWrite) {
    const TimePoint noon = *parseIsoDate("2026-01-01T12:00:00Z");
    // Taking the offset away gives noon UTC each time: 14:30 less 2:30, 07:00 plus 5:00, and 11:00
    // on the 2nd less 23 hours.
    for (const char* text :
         {"2026-01-01T12:00:00Z", "2026-01-01T12:00:00+0000", "2026-01-01T12:00:00+00:00",
          "2026-01-01T14:30:00+02:30", "2026-01-01T07:00:00-0500", "2026-01-02T11:00:00+2300"})
        EXPECT_EQ(parseInternetDate(text), noon) << text;
    for (const char* text :
         {"", "2026-01-01T12:00:00", "2026-01-01T12:00:00+00", "2026-01-01T12:00:00+2400",
          "2026-01-01T12:00:00+0060", "2026-01-01T12:00:00 +0000", "2026-01-01T12:00:00.5Z",
          "2026-02-30T12:00:00Z", "2026-01-01 12:00:00Z", "2026-01-01T12:00:00+00:00Z",
          "2026-01-01T12:00:00z", "2026-01-01T12:00:00+0a00"})
        EXPECT_FALSE(parseInternetDate(text)) << text;
}

// The zone offset is applied before the range test: a local time past the clock's edge can still
// name a moment inside it, and the other way round.
TEST(InternetDate, DatesTheClockCannotHoldAreRefusedAfterTheOffset) {
    constexpr bool kNanosecondClock = std::is_same_v<TimePoint::duration, std::chrono::nanoseconds>;
    // A signed 64-bit nanosecond count runs from about 1677-09-21T00:12:43.15 to
    // 2262-04-11T23:47:16.85 UTC, so the rows at the edges turn on a single second or on the
    // offset's sign.
    const struct {
        const char* text;
        const char* utc; // nullptr: outside a nanosecond clock
    } cases[] = {
        {"1677-09-21T00:13:44+00:01", "1677-09-21T00:12:44Z"},
        {"1677-09-21T00:13:43+00:01", nullptr},
        {"1677-09-20T23:12:44-0100", "1677-09-21T00:12:44Z"},
        {"2262-04-11T23:48:16+00:01", "2262-04-11T23:47:16Z"},
        {"2262-04-11T23:47:16-00:01", nullptr},
        {"2262-04-12T00:47:16+0100", "2262-04-11T23:47:16Z"},
        {"2560-01-01T00:00:00+0000", nullptr},
        {"0000-01-01T00:00:00Z", nullptr},
        {"9999-12-31T23:59:59-2359", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto t = parseInternetDate(c.text);
        ASSERT_TRUE(parseInternetDateSeconds(c.text)); // always in the form
        if (c.utc) {
            ASSERT_TRUE(t);
            EXPECT_EQ(formatIsoDate(*t), c.utc);
        } else {
            // A coarser clock reaches these years, so there the same texts must parse.
            EXPECT_EQ(t.has_value(), !kNanosecondClock);
        }
    }
}
