/*
 * Checks that ReadableColor::on moves a text colour just far enough to read on a background: at
 * least 4.5:1, hue kept, and no change when the pair already reads.
 */
#include "SkyvaneApp/Views/ReadableColor.h"

#include "tests/SkyvaneApp/ColorContrast.h"

#include <gtest/gtest.h>

namespace skyvane::test {
namespace {

struct ReadableCase {
    const char* name;
    QColor background;
    QColor text;
    bool changes;
};

class ReadableColorTest : public ::testing::TestWithParam<ReadableCase> {};

// Checked against the test's own contrast formula, not the product's.
TEST_P(ReadableColorTest, ReachesTextContrastKeepingTheHue) {
    const ReadableCase c = GetParam();
    const QColor shown = ReadableColor::on(c.background, c.text);
    EXPECT_GE(contrast(shown, c.background), 4.5) << shown.name().toStdString();
    EXPECT_EQ(shown != c.text, c.changes) << shown.name().toStdString();
    // Black, white and greys have no hue to compare. The 3 degrees allow for rounding to 8-bit
    // channels.
    if (c.text.hsvSaturation() > 0) {
        EXPECT_NEAR(shown.hsvHue(), c.text.hsvHue(), 3) << shown.name().toStdString();
    }
    // The nearest that reads: a step less far would not.
    if (c.changes) {
        const QColor hsl = shown.toHsl();
        // Steps back towards the original colour. On light grey 0xEF black contrasts more than
        // white, so the text was darkened and +2 lightens it again; on dark grey 0x2A white does,
        // so the step is -2. Either way the ratio must fall below 4.5.
        const int back = contrast(Qt::black, c.background) >= contrast(Qt::white, c.background) ? 2 : -2;
        const QColor lessFar = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), hsl.lightness() + back);
        EXPECT_LT(contrast(lessFar, c.background), 4.5) << lessFar.name().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, ReadableColorTest,
    ::testing::Values(
        ReadableCase{"WarningOrangeOnLightGrey", QColor(0xEF, 0xEF, 0xEF), QColor(0xF0, 0x8A, 0x00), true},
        ReadableCase{"OrangeOnWhite", Qt::white, QColor(0xF0, 0x9A, 0x25), true},
        ReadableCase{"BlueOnDarkGrey", QColor(0x2A, 0x2A, 0x2A), QColor(0x00, 0x00, 0xC0), true},
        ReadableCase{"AlreadyReadable", Qt::white, QColor(0x8A, 0x3B, 0x00), false},
        ReadableCase{"BlackOnWhite", Qt::white, Qt::black, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace skyvane::test
