/*
 * Checks that a time is shown in the locale's short form without seconds, and that the pattern
 * editing behind this leaves the rest of a format alone. The first test runs once per locale on
 * one fixed time; the second feeds format patterns straight to withoutSeconds().
 */
#include "SkyvaneApp/Desktop/ShortTime.h"

#include <gtest/gtest.h>

namespace skyvane::test {
namespace {

struct ShortTimeCase {
    const char* locale;
    const char* shown; // at 17:29:43; null: the locale's own short form, which has no seconds
};

class ShortTimeTest : public ::testing::TestWithParam<ShortTimeCase> {};

TEST_P(ShortTimeTest, ShowsHoursAndMinutesWithoutSeconds) {
    const ShortTimeCase c = GetParam();
    const QLocale locale(QString::fromLatin1(c.locale));
    // The three numbers share no digits pair, so finding 43 in the text can only mean the seconds.
    const QTime at(17, 29, 43);
    const QString shown = shortTime(at, locale);
    // The number is written by the locale itself, so the search also works where the digits are
    // not 0 to 9.
    EXPECT_FALSE(shown.contains(locale.toString(43))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(locale.toString(29))) << shown.toStdString();
    if (c.shown)
        EXPECT_EQ(shown, QString::fromUtf8(c.shown));
    else
        EXPECT_EQ(shown, locale.toString(at, QLocale::ShortFormat));
}

INSTANTIATE_TEST_SUITE_P(Locales, ShortTimeTest,
                         ::testing::Values(ShortTimeCase{"C", "17:29"}, ShortTimeCase{"en_US", nullptr},
                                           ShortTimeCase{"de_DE", nullptr}, ShortTimeCase{"fi_FI", nullptr},
                                           ShortTimeCase{"ja_JP", nullptr}, ShortTimeCase{"ar_EG", nullptr},
                                           ShortTimeCase{"ko_KR", nullptr}, ShortTimeCase{"fr_CA", nullptr}),
                         [](const auto& info) { return std::string(info.param.locale); });

TEST(ShortTimePattern, TakesOutSecondsWithTheirSeparatorAndKeepsQuotedText) {
    struct Pattern {
        const char* in;
        const char* out;
    };
    // The separator before the seconds goes too: "H.mm.ss" loses ".ss". A quoted 's' is literal
    // text and stays.
    const Pattern patterns[] = {{"HH:mm:ss", "HH:mm"},
                                {"h:mm:ss AP", "h:mm AP"},
                                {"H.mm.ss", "H.mm"},
                                {"HH'h'mm'm'ss", "HH'h'mm'm'"},
                                {"'s' HH:mm:ss", "'s' HH:mm"}};
    for (const Pattern& p : patterns) {
        SCOPED_TRACE(p.in);
        EXPECT_EQ(withoutSeconds(QString::fromLatin1(p.in)), QString::fromLatin1(p.out));
    }
}

} // namespace
} // namespace skyvane::test
