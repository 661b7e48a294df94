/*
 * Checks the drawn symbols by their pixels: each must exist at every listed size for 1x and 2x
 * screens, in one colour, and differ from the others. A second test takes away the icon theme and
 * expects the same drawing as a fallback.
 */
#include "SkyvaneApp/Views/Symbols.h"

#include "tests/SkyvaneApp/ViewChecks.h"
#include "tests/support/TempDir.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>
#include <map>

namespace skyvane::test {
namespace {

using Symbol = Symbols::Symbol;
// Kept by hand, so a new symbol is only tested once it is added here.
const Symbol kAll[] = {Symbol::add,    Symbol::done,     Symbol::refresh, Symbol::settings,
                       Symbol::alerts, Symbol::computer, Symbol::play};

TEST(Symbols, EachIsDrawnForEverySizeAndScaleInTheColourAsked) {
    const QColor colour(0x1E, 0x6B, 0xC8);
    // Keyed by pixels, not points: 16 points at scale 2 is filed under 32.
    std::map<int, std::vector<QImage>> bySize;
    for (Symbol symbol : kAll) {
        const QIcon icon = Symbols::icon(symbol, colour);
        ASSERT_FALSE(icon.isNull()) << int(symbol);
        for (int points : Symbols::kSizes)
            for (int scale : {1, 2}) {
                SCOPED_TRACE(testing::Message() << int(symbol) << " at " << points << "@" << scale);
                // Drawn at those pixels, not scaled from another size.
                EXPECT_TRUE(icon.availableSizes().contains(QSize(points * scale, points * scale)));
                const QPixmap pixmap = icon.pixmap(QSize(points, points), scale);
                ASSERT_EQ(pixmap.size(), QSize(points * scale, points * scale));
                const Coverage c = coverageOf(pixmap.toImage(), colour);
                // The covered share of the picture must lie between 6 and 70 percent.
                EXPECT_GT(c.covered, 0.06) << "too faint to see";
                EXPECT_LT(c.covered, 0.7) << "a blot, not a symbol";
                EXPECT_TRUE(c.oneColour);
                bySize[points * scale].push_back(pixmap.toImage());
            }
    }
    // Seven different pictures at each size.
    for (const auto& [pixels, images] : bySize)
        for (size_t i = 0; i < images.size(); ++i)
            for (size_t j = i + 1; j < images.size(); ++j)
                EXPECT_NE(images[i], images[j]) << pixels << " px: symbols " << i << " and " << j;
}

TEST(Symbols, ThemedIsOursWhenTheThemeLacksTheIcon) {
    TempDir empty;
    // Declared after the directory it points to, so it is destroyed first.
    BareIconTheme bare(QString::fromStdString(empty.path().string()));
    const QIcon icon = Symbols::themed("list-add", Symbol::add, Qt::white);
    // Compared as images, since two icons made separately can only be matched by what they draw.
    EXPECT_EQ(icon.pixmap(QSize(16, 16), 2).toImage(),
              Symbols::icon(Symbol::add, Qt::white).pixmap(QSize(16, 16), 2).toImage());
}

} // namespace
} // namespace skyvane::test
