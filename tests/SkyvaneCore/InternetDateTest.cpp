/*
 * Checks parseInternetDate against six spellings of one moment and against near misses that must
 * give no value.
 */
#include "InternetDate.h"

#include "IsoDate.h"

#include <gtest/gtest.h>

using namespace skyvane;

TEST(InternetDate, ReadsTheOffsetFormsServicesWrite) {
    const TimePoint noon = *parseIsoDate("2026-01-01T12:00:00Z");
    // The offset is subtracted to reach UTC: 14:30 at +02:30 and 11:00 on the next day at +2300
    // are both noon.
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
