/*
 * Converts between time points and the 20-character UTC form by way of a day count. civilFromDays
 * and daysFromCivil are inverses and must change together: both count in 400-year eras of 146097
 * days and in years that start on 1 March, which puts the leap day last. Parsing goes through
 * plain seconds first, so a well-formed date outside the clock's range can still be read as a
 * number.
 */
#include "SkyvaneCore/base/IsoDate.h"

#include <cstdio>

namespace skyvane {

namespace {

struct Civil {
    long long year;
    unsigned month;
    unsigned day;
};

// Day 0 shifts to 719468, which is era 4, day 135080 of it, year 369 and day 306 of that year; mp
// is 10, so the result is 1 January 1970.
Civil civilFromDays(long long z) {
    z += 719468;
    // Division truncates toward zero, so negative days are moved down first; z = -1 gives era -1
    // and doe 146096, keeping doe within 0 to 146096.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts from March as 0, so 10 and 11 are January and February, which belong to the next
    // calendar year.
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

// Does no bounds check; the caller must have made sure that pos + count lies within s.
bool digits(std::string_view s, size_t pos, size_t count, int& out) {
    out = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// The month must be 1 to 12, as it indexes the table.
unsigned daysInMonth(int year, unsigned month) {
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 is a leap year, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

} // namespace

long long daysFromCivil(int year, unsigned month, unsigned day) {
    const long long y = static_cast<long long>(year) - (month <= 2);
    // The same rounding down as in civilFromDays: January of year 0 has y = -1 and lands in era
    // -1.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

std::string formatIsoDate(TimePoint t) {
    using namespace std::chrono;
    // floor, not a cast, so half a second before 1970 becomes -1 and prints as
    // 1969-12-31T23:59:59Z.
    const auto secs = floor<seconds>(t).time_since_epoch().count();
    long long days = secs / 86400;
    long long rem = secs % 86400;
    if (rem < 0) {
        rem += 86400;
        days -= 1;
    }
    const Civil c = civilFromDays(days);
    // The template below has four places for the year. Years outside them are still written, but
    // parseIsoDate does not take them back.
    if (c.year < 0 || c.year > 9999) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", c.year, c.month, c.day,
                      rem / 3600, (rem / 60) % 60, rem % 60);
        return buf;
    }
    // Written by hand: every snapshot formats two dates per creator.
    std::string out = "0000-00-00T00:00:00Z";
    // Fills digits from the right and drops whatever exceeds the width, so values must already
    // fit.
    auto put = [&](std::size_t at, long long value, int width) {
        for (int k = width - 1; k >= 0; --k, value /= 10)
            out[at + static_cast<std::size_t>(k)] = static_cast<char>('0' + value % 10);
    };
    put(0, c.year, 4);
    put(5, c.month, 2);
    put(8, c.day, 2);
    put(11, rem / 3600, 2);
    put(14, (rem / 60) % 60, 2);
    put(17, rem % 60, 2);
    return out;
}

std::optional<TimePoint> parseIsoDate(std::string_view text) {
    const auto seconds = parseIsoDateSeconds(text);
    return seconds ? timePointFromEpochSeconds(*seconds) : std::nullopt;
}

std::optional<TimePoint> timePointFromEpochSeconds(long long seconds) {
    using namespace std::chrono;
    // Whole seconds within the clock's range; converting anything outside would overflow.
    constexpr long long kEarliest = ceil<std::chrono::seconds>(TimePoint::duration::min()).count();
    constexpr long long kLatest = floor<std::chrono::seconds>(TimePoint::duration::max()).count();
    if (seconds < kEarliest || seconds > kLatest)
        return std::nullopt;
    return TimePoint{duration_cast<TimePoint::duration>(std::chrono::seconds{seconds})};
}

std::optional<long long> parseIsoDateSeconds(std::string_view s) {
    // YYYY-MM-DDTHH:MM:SSZ
    if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' ||
        s[19] != 'Z')
        return std::nullopt;
    int year, month, day, hour, minute, second;
    if (!digits(s, 0, 4, year) || !digits(s, 5, 2, month) || !digits(s, 8, 2, day) ||
        !digits(s, 11, 2, hour) || !digits(s, 14, 2, minute) || !digits(s, 17, 2, second))
        return std::nullopt;
    // The month is tested before daysInMonth uses it, so this order matters. A leap second (":60")
    // is refused.
    if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > daysInMonth(year, month) ||
        hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const long long days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

} // namespace skyvane
