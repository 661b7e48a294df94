/*
 * Reads a date with a zone by cutting the text after the seconds: offsetSeconds reads the tail,
 * parseIsoDateSeconds reads the front as if it were UTC, and the offset is then subtracted.
 */
#include "SkyvaneCore/base/InternetDate.h"

#include "SkyvaneCore/base/IsoDate.h"

#include <string>

namespace skyvane {

namespace {

// The zone suffix as seconds east of UTC, or nullopt.
std::optional<long long> offsetSeconds(std::string_view zone) {
    if (zone == "Z")
        return 0;
    if (zone.size() != 5 && zone.size() != 6)
        return std::nullopt;
    if (zone[0] != '+' && zone[0] != '-')
        return std::nullopt;
    std::string digits(zone.substr(1));
    // Five characters after the sign must be HH:MM; dropping the colon leaves the same four digits
    // as HHMM, so "+05:30" becomes "0530".
    if (digits.size() == 5) {
        if (digits[2] != ':')
            return std::nullopt;
        digits.erase(2, 1);
    }
    for (char c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    const int hours = (digits[0] - '0') * 10 + (digits[1] - '0');
    const int minutes = (digits[2] - '0') * 10 + (digits[3] - '0');
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    // "-0530" gives 5 * 3600 + 30 * 60 = 19800, returned as -19800.
    const long long seconds = hours * 3600LL + minutes * 60LL;
    return zone[0] == '-' ? -seconds : seconds;
}

} // namespace

std::optional<TimePoint> parseInternetDate(std::string_view text) {
    const auto seconds = parseInternetDateSeconds(text);
    return seconds ? timePointFromEpochSeconds(*seconds) : std::nullopt;
}

std::optional<long long> parseInternetDateSeconds(std::string_view text) {
    constexpr std::size_t kLocalLength = 19; // YYYY-MM-DDTHH:MM:SS
    // A text of exactly 19 characters has no zone and is refused.
    if (text.size() <= kLocalLength)
        return std::nullopt;
    const auto offset = offsetSeconds(text.substr(kLocalLength));
    if (!offset)
        return std::nullopt;
    // The "Z" only completes the form the parser expects: "12:00:00+02:00" is read as 12:00 UTC,
    // and taking off 7200 seconds gives 10:00 UTC.
    const auto local = parseIsoDateSeconds(std::string(text.substr(0, kLocalLength)) + "Z");
    if (!local)
        return std::nullopt;
    // In seconds: the offset may carry a date at the clock's edge across it.
    return *local - *offset;
}

} // namespace skyvane
