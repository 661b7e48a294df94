/*
 * Checks the pictures built into the app and the tray frames it draws, mostly by looking at single
 * pixels. Icons and avatars are loaded through AppAssets and FallbackAvatar, while StatusFrames
 * turns a glyph and a list of opacities into pulse frames and can draw a count onto one. The tray
 * tests lean on helpers: solidGlyph() supplies a glyph with known pixels, trayPictures() gathers
 * named icons to loop over, and drawnAt() renders one in device pixels. Readability is measured as
 * contrast after laying a picture over a background.
 */
#include "SkyvaneApp/Shell/AppAssets.h"
#include "SkyvaneApp/Shell/StatusFrames.h"
#include "SkyvaneApp/Views/FallbackAvatar.h"
#include "SkyvaneApp/Views/PopoverStyle.h"
#include "tests/SkyvaneApp/ColorContrast.h"
#include "tests/SkyvaneApp/Shell/ShellFakes.h"

#include <QColor>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <gtest/gtest.h>

namespace skyvane {
namespace {

using test::pixels;

// Stops at the first pixel with any alpha. A null or zero-sized image has no pixels and so counts
// as transparent, which means a picture that failed to load also fails the EXPECT_FALSE checks
// below.
bool transparent(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

TEST(AppAssets, BuiltInPicturesLoadAtTheAskedSize) {
    struct Case {
        const char* name;
        int size;
        bool mask;
    };
    for (const Case& c : {Case{"AppIcon/app-icon", 512, false}, Case{"AppIcon/app-icon", 64, false},
                          Case{"Avatars/creator-fallback", 58, false},
                          Case{"Avatars/creator-fallback", 44, false}, Case{"MenuBar/status", 18, true}}) {
        SCOPED_TRACE(c.name);
        const QIcon icon = AppAssets::image(c.name, c.size);
        // The ratio is passed explicitly, so the result does not depend on the screen the test
        // runs on: 58 at 1.0 gives 58 pixels a side, and at 2.0 gives 116.
        const QPixmap one = icon.pixmap(QSize(c.size, c.size), 1.0);
        EXPECT_EQ(one.size(), QSize(c.size, c.size));
        EXPECT_FALSE(transparent(one.toImage()));
        EXPECT_EQ(icon.pixmap(QSize(c.size, c.size), 2.0).size(), QSize(2 * c.size, 2 * c.size));
        EXPECT_EQ(icon.isMask(), c.mask);
        // What a window's icon is made of on X11.
        EXPECT_EQ(icon.availableSizes(),
                  (QList<QSize>{QSize(c.size, c.size), QSize(2 * c.size, 2 * c.size)}));
        // Drawn into a painter as into a pixmap, and as often as asked.
        QPixmap painted(c.size, c.size);
        // A new pixmap holds undefined pixels, and leftovers would show through wherever the icon
        // is transparent and break the comparison.
        painted.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the pixmap is read back.
            QPainter painter(&painted);
            icon.paint(&painter, painted.rect());
        }
        // QImage equality also compares the format, so both sides are brought to the same one
        // first.
        EXPECT_EQ(painted.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  icon.pixmap(QSize(c.size, c.size), 1.0)
                      .toImage()
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

// Each usual size is its own drawn file, read when asked for.
TEST(AppAssets, WindowIconIsDrawnForEveryUsualSize) {
    const QIcon icon = AppAssets::applicationIcon();
    // arg() fills both %1 markers, so 48 reads from the 48x48 folder. A file that cannot be loaded
    // gives a null image, which does not equal the pixmap.
    const auto file = [](int side) {
        return QImage(QStringLiteral(":/hicolor/%1x%1/apps/com.mossgateapplications.skyvane.png").arg(side))
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
        const QPixmap pixmap = icon.pixmap(QSize(size, size), 1.0);
        EXPECT_EQ(pixmap.size(), QSize(size, size));
        EXPECT_FALSE(transparent(pixmap.toImage()));
        EXPECT_EQ(pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), file(size));
    }
    // 40 is not among the sizes looped over above, yet the request must yield exactly 40 by 40 and
    // not a neighbour such as 32 or 48.
    EXPECT_EQ(icon.pixmap(QSize(40, 40), 1.0).size(), QSize(40, 40));
}

// The white initial drawn over the fallback picture reads (contrast 4.5:1, what text needs) on every
// pixel it may cover: the box of a wide capital in the row's headline font, centred.
TEST(FallbackAvatar, WhiteInitialReadsOnThePicture) {
    // Both functions take a size and return a pixmap, so the picture from the asset and the one
    // drawn in code have to meet the same limit.
    const std::pair<const char*, QPixmap (*)(int)> pictures[] = {{"asset", &FallbackAvatar::picture},
                                                                 {"drawn", &FallbackAvatar::drawn}};
    for (const auto& [name, picture] : pictures) {
        for (int size : {44, 58}) {
            SCOPED_TRACE(testing::Message() << name << " at " << size);
            const QImage image = picture(size).toImage().convertToFormat(QImage::Format_ARGB32);
            // boundingRect() is relative to the text's baseline origin, so the box has to be moved
            // onto the picture before its coordinates can serve as pixel positions.
            QRect box = QFontMetrics(PopoverStyle::headline()).boundingRect(QStringLiteral("W"));
            box.moveCenter(image.rect().center());
            // 21 is the highest contrast ratio there is, black against white, so each pixel can
            // only lower it.
            double worst = 21;
            // QRect's bottom() and right() are the last row and column inside the box, hence <=.
            // Over white, a see-through pixel counts as pale and pulls the worst contrast down
            // towards 1.
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    worst = std::min(
                        worst, test::contrast(Qt::white, test::over(image, Qt::white).pixelColor(x, y)));
            EXPECT_GE(worst, 4.5);
        }
    }
}

// An unknown name still gives an icon that yields a pixmap of the full size, so callers get blank
// space instead of a null picture.
TEST(AppAssets, MissingPictureIsEmptyOfTheAskedSize) {
    for (const char* name : {"Avatars/nobody", "MenuBar/nothing"}) {
        SCOPED_TRACE(name);
        const QIcon icon = AppAssets::image(name, 20);
        const QPixmap pixmap = icon.pixmap(QSize(20, 20), 1.0);
        EXPECT_EQ(pixmap.size(), QSize(20, 20));
        EXPECT_TRUE(transparent(pixmap.toImage()));
        // Being a mask follows from the MenuBar/ prefix, even when there is no picture: true for
        // MenuBar/nothing, false for Avatars/nobody.
        EXPECT_EQ(icon.isMask(), QString(name).startsWith("MenuBar/"));
    }
}

TEST(AppAssets, AnimationFilesAreBuiltIn) {
    for (const char* file :
         {"Animations/menu-bar-live-pulse.json", "Animations/menu-bar-checking-pulse.json"}) {
        QFile f(AppAssets::path(file));
        // Stops the test here on failure, because reading makes no sense on a file that did not
        // open.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file;
        EXPECT_NE(StatusFrames::opacities(f.readAll()), (std::vector<double>{})) << file;
    }
}

// The list is taken whole or not at all. One bad entry, as in [0.5, "0.6", 0.7, 0.8], is not
// patched but replaces all four values with the defaults, and an object wrapping a good list is
// refused too.
TEST(StatusFrames, OpacitiesNeedExactlyFourNumbers) {
    const std::vector<double> defaults{0.55, 0.8, 1.0, 0.8};
    struct Case {
        const char* json;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"[0.1, 0.2, 0.3, 0.4]", {0.1, 0.2, 0.3, 0.4}},
        {"[1.5, 0, 2, -1]", {1.5, 0, 2, -1}}, // clamped when drawn, not when read
        {"[0.5, 0.6, 0.7]", defaults},
        {"[0.5, 0.6, 0.7, 0.8, 0.9]", defaults},
        {"{\"opacityFrames\": [0.5, 0.6, 0.7, 0.8]}", defaults},
        {"[0.5, \"0.6\", 0.7, 0.8]", defaults},
        {"[0.5, true, 0.7, 0.8]", defaults},
        {"[0.5, null, 0.7, 0.8]", defaults},
        {"not json", defaults},
        {"", defaults},
    };
    // Exact comparison of doubles works here because the same decimal text gives the same double
    // in JSON and in C++.
    for (const Case& c : cases)
        EXPECT_EQ(StatusFrames::opacities(c.json), c.expected) << c.json;
}

// A glyph that covers every pixel, so each frame's alpha is its opacity.
QImage solidGlyph() {
    // Black, so any red found in a live frame must come from the tint and not from the glyph.
    QImage image(192, 192, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

TEST(StatusFrames, OpacitiesAreClampedBetweenFortyPercentAndFull) {
    // Only the ends move: 0.1 is raised to 0.4 and 1.5 lowered to 1.0, while 0.55 and 1.0 pass
    // unchanged.
    const std::vector<double> listed{0.1, 0.55, 1.0, 1.5};
    const std::vector<double> drawn{0.4, 0.55, 1.0, 1.0};
    for (bool checking : {false, true}) {
        const QList<QIcon> frames = StatusFrames::make(checking, solidGlyph(), listed);
        // Asserted, since the loop below indexes four frames and would read past the end of a
        // shorter list.
        ASSERT_EQ(frames.size(), 4);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(testing::Message() << "checking " << checking << " frame " << i);
            const QColor centre = pixels(frames[i]).pixelColor(18, 18);
            // Alpha is stored in 8 bits, so 0.55 comes back as about 0.549. The tolerance of 0.02
            // spans roughly five of the 255 steps.
            EXPECT_NEAR(centre.alphaF(), drawn[i], 0.02);
        }
    }
}

TEST(StatusFrames, LivePulseIsRedAndCheckingPulseIsAMask) {
    // Full opacity everywhere keeps the colour exact; a half-transparent premultiplied pixel could
    // be off by rounding.
    const QList<QIcon> live = StatusFrames::make(false, solidGlyph(), {1, 1, 1, 1});
    const QList<QIcon> checking = StatusFrames::make(true, solidGlyph(), {1, 1, 1, 1});
    for (int i = 0; i < 4; ++i) {
        // A mask may be recoloured by the platform, which would lose the red, so the live frames
        // must not be one.
        EXPECT_FALSE(live[i].isMask());
        EXPECT_TRUE(checking[i].isMask());
        const QColor red = pixels(live[i]).pixelColor(18, 18);
        EXPECT_EQ(red.red(), 255);
        EXPECT_EQ(red.green(), 59);
        EXPECT_EQ(red.blue(), 48);
    }
    // Transparent pixels of the glyph stay transparent under the red.
    QImage dot(36, 36, QImage::Format_ARGB32_Premultiplied);
    // Every pixel is clear and every opacity is 1, so any alpha in the result could only have been
    // added by the tinting.
    dot.fill(Qt::transparent);
    const QList<QIcon> sparse = StatusFrames::make(false, dot, {1, 1, 1, 1});
    EXPECT_EQ(pixels(sparse[0]).pixelColor(18, 18).alpha(), 0);
}

// Every tray picture the item shows, by name.
std::vector<std::pair<std::string, QIcon>> trayPictures() {
    std::vector<std::pair<std::string, QIcon>> all{{"idle", StatusFrames::idle()}};
    // No glyph or opacities are passed, so these are the frames make() produces from its own
    // defaults, unlike those built from solidGlyph().
    const QList<QIcon> live = StatusFrames::make(false), checking = StatusFrames::make(true);
    for (int i = 0; i < StatusFrames::kFrameCount; ++i) {
        all.emplace_back("live " + std::to_string(i), live[i]);
        all.emplace_back("checking " + std::to_string(i), checking[i]);
        // The "counted" prefix matters: the edge test below uses it to skip pictures with a badge.
        all.emplace_back("counted " + std::to_string(i), StatusFrames::withCount(live[i], 7));
    }
    return all;
}

// The pixels drawn for `size` at `scale`, at their own resolution.
QImage drawnAt(const QIcon& icon, int size, int scale) {
    QImage image = icon.pixmap(QSize(size, size), scale).toImage().convertToFormat(QImage::Format_ARGB32);
    // With a ratio of 2 left on it, a 40-pixel image would be treated by a painter as 20 units
    // wide. At 1, one unit is one pixel.
    image.setDevicePixelRatio(1);
    return image;
}

TEST(StatusFrames, EveryPictureIsDrawnForEachTraySizeAtOneAndTwoTimes) {
    for (const auto& [name, icon] : trayPictures()) {
        for (int size : StatusFrames::kSizes) {
            for (int scale : {1, 2}) {
                SCOPED_TRACE(testing::Message() << name << " at " << size << " px, " << scale << "x");
                // QIcon never scales a smaller picture up: a size that was not drawn comes back smaller.
                const QPixmap pixmap = icon.pixmap(QSize(size, size), scale);
                EXPECT_EQ(pixmap.size(), QSize(size * scale, size * scale));
                EXPECT_EQ(pixmap.devicePixelRatio(), scale);
                // Size and ratio can be right on an empty picture, so the content is checked as
                // well.
                EXPECT_FALSE(transparent(pixmap.toImage()));
            }
        }
    }
}

TEST(StatusFrames, GlyphKeepsClearOfTheEdgesAtEverySize) {
    for (const auto& [name, icon] : trayPictures()) {
        if (name.starts_with("counted"))
            continue; // the badge sits in the corner by design
        for (int size : StatusFrames::kSizes) {
            for (int scale : {1, 2}) {
                SCOPED_TRACE(testing::Message() << name << " at " << size << " px, " << scale << "x");
                const QImage image = drawnAt(icon, size, scale);
                const int last = image.width() - 1;
                int touching = 0;
                // Each step looks at one pixel on all four borders. The corners are visited twice,
                // which does not matter when the expected count is zero.
                for (int i = 0; i <= last; ++i)
                    for (const QPoint at : {QPoint(i, 0), QPoint(i, last), QPoint(0, i), QPoint(last, i)})
                        touching += qAlpha(image.pixel(at)) > 0 ? 1 : 0;
                EXPECT_EQ(touching, 0);
            }
        }
    }
}

// Over a panel, the share of the glyph's own pixels that stand out from it (contrast 3:1, what a
// shape needs). Nothing tints the tray's pictures on Linux, so the idle glyph must read on both.
TEST(StatusFrames, IdleGlyphReadsOnLightAndDarkPanels) {
    const QIcon idle = StatusFrames::idle();
    for (const char* panel : {"#ffffff", "#dddddd", "#f6f5f4", "#303030", "#202020", "#000000"}) {
        for (int size : StatusFrames::kSizes) {
            for (int scale : {1, 2}) {
                SCOPED_TRACE(testing::Message() << panel << " at " << size << " px, " << scale << "x");
                const QImage glyph = drawnAt(idle, size, scale);
                const QImage shown = test::over(glyph, QColor(panel));
                int footprint = 0, standsOut = 0;
                for (int y = 0; y < glyph.height(); ++y) {
                    for (int x = 0; x < glyph.width(); ++x) {
                        // Pixels at least half opaque make up the footprint, so faint antialiased
                        // edges do not enlarge it.
                        footprint += qAlpha(glyph.pixel(x, y)) >= 128 ? 1 : 0;
                        standsOut += test::contrast(shown.pixelColor(x, y), QColor(panel)) >= 3 ? 1 : 0;
                    }
                }
                // Keeps the division below away from zero and rejects a glyph that is barely
                // there: size 20 at 2x needs more than 40 such pixels out of 1600.
                ASSERT_GT(footprint, size * scale);
                // A footprint of 200 needs 80 pixels that stand out. The rest may be close to the
                // panel's own shade.
                EXPECT_GE(static_cast<double>(standsOut) / footprint, 0.4)
                    << standsOut << " of " << footprint;
            }
        }
    }
}

TEST(StatusFrames, CountsFromAHundredShowAsNinetyNinePlus) {
    const std::pair<int, const char*> cases[] = {{1, "1"},     {9, "9"},     {42, "42"},   {99, "99"},
                                                 {100, "99+"}, {101, "99+"}, {1234, "99+"}};
    for (const auto& [count, text] : cases)
        EXPECT_EQ(StatusFrames::countText(count), text) << count;
    const QIcon frame = StatusFrames::make(false)[2];
    // 100 and 5000 both show as 99+, so the pictures must match to the pixel, while 99 and 100
    // must differ.
    EXPECT_EQ(pixels(StatusFrames::withCount(frame, 100)), pixels(StatusFrames::withCount(frame, 5000)));
    EXPECT_NE(pixels(StatusFrames::withCount(frame, 99)), pixels(StatusFrames::withCount(frame, 100)));
}

TEST(StatusFrames, CountIsDrawnIntoTheFrame) {
    // The frame is one even colour at full opacity, so differences between the images come from
    // the count.
    const QIcon frame = StatusFrames::make(false, solidGlyph(), {1, 1, 1, 1})[0];
    const QImage one = pixels(StatusFrames::withCount(frame, 1));
    const QImage two = pixels(StatusFrames::withCount(frame, 2));
    const QImage many = pixels(StatusFrames::withCount(frame, 1234));
    EXPECT_NE(one, pixels(frame));
    EXPECT_NE(one, two);
    EXPECT_NE(two, many);
    // The badge must not turn a live frame into a mask, or its colours could be replaced.
    EXPECT_FALSE(StatusFrames::withCount(frame, 1).isMask());
}

} // namespace
} // namespace skyvane
