#include "AppAssets.h"
#include "ShellFakes.h"
#include "StatusFrames.h"

#include <QColor>
#include <QFile>
#include <QPainter>
#include <gtest/gtest.h>

namespace skyvane {
namespace {

using test::pixels;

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
                          Case{"Avatars/creator-fallback", 58, false}, Case{"Avatars/creator-fallback", 44, false},
                          Case{"MenuBar/status", 18, true}}) {
        SCOPED_TRACE(c.name);
        const QIcon icon = AppAssets::image(c.name, c.size);
        const QPixmap one = icon.pixmap(QSize(c.size, c.size), 1.0);
        EXPECT_EQ(one.size(), QSize(c.size, c.size));
        EXPECT_FALSE(transparent(one.toImage()));
        EXPECT_EQ(icon.pixmap(QSize(c.size, c.size), 2.0).size(), QSize(2 * c.size, 2 * c.size));
        EXPECT_EQ(icon.isMask(), c.mask);
        // What a window's icon is made of on X11.
        EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(c.size, c.size), QSize(2 * c.size, 2 * c.size)}));
        // Drawn into a painter as into a pixmap, and as often as asked.
        QPixmap painted(c.size, c.size);
        painted.fill(Qt::transparent);
        {
            QPainter painter(&painted);
            icon.paint(&painter, painted.rect());
        }
        EXPECT_EQ(painted.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  icon.pixmap(QSize(c.size, c.size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

TEST(AppAssets, MissingPictureIsEmptyOfTheAskedSize) {
    for (const char* name : {"Avatars/nobody", "MenuBar/nothing"}) {
        SCOPED_TRACE(name);
        const QIcon icon = AppAssets::image(name, 20);
        const QPixmap pixmap = icon.pixmap(QSize(20, 20), 1.0);
        EXPECT_EQ(pixmap.size(), QSize(20, 20));
        EXPECT_TRUE(transparent(pixmap.toImage()));
        EXPECT_EQ(icon.isMask(), QString(name).startsWith("MenuBar/"));
    }
}

TEST(AppAssets, AnimationFilesAreBuiltIn) {
    for (const char* file : {"Animations/menu-bar-live-pulse.json", "Animations/menu-bar-checking-pulse.json"}) {
        QFile f(AppAssets::path(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file;
        EXPECT_NE(StatusFrames::opacities(f.readAll()), (std::vector<double>{})) << file;
    }
}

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
    for (const Case& c : cases)
        EXPECT_EQ(StatusFrames::opacities(c.json), c.expected) << c.json;
}

// A glyph that covers every pixel, so each frame's alpha is its opacity.
QIcon solidGlyph() {
    QPixmap pixmap(36, 36);
    pixmap.fill(Qt::black);
    return QIcon(pixmap);
}

TEST(StatusFrames, OpacitiesAreClampedBetweenFortyPercentAndFull) {
    const std::vector<double> listed{0.1, 0.55, 1.0, 1.5};
    const std::vector<double> drawn{0.4, 0.55, 1.0, 1.0};
    for (bool checking : {false, true}) {
        const QList<QIcon> frames = StatusFrames::make(checking, solidGlyph(), listed);
        ASSERT_EQ(frames.size(), 4);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(testing::Message() << "checking " << checking << " frame " << i);
            const QColor centre = pixels(frames[i]).pixelColor(18, 18);
            EXPECT_NEAR(centre.alphaF(), drawn[i], 0.02);
        }
    }
}

TEST(StatusFrames, LivePulseIsRedAndCheckingPulseIsAMask) {
    const QList<QIcon> live = StatusFrames::make(false, solidGlyph(), {1, 1, 1, 1});
    const QList<QIcon> checking = StatusFrames::make(true, solidGlyph(), {1, 1, 1, 1});
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(live[i].isMask());
        EXPECT_TRUE(checking[i].isMask());
        const QColor red = pixels(live[i]).pixelColor(18, 18);
        EXPECT_EQ(red.red(), 255);
        EXPECT_EQ(red.green(), 59);
        EXPECT_EQ(red.blue(), 48);
    }
    // Transparent pixels of the glyph stay transparent under the red.
    QPixmap dot(36, 36);
    dot.fill(Qt::transparent);
    const QList<QIcon> sparse = StatusFrames::make(false, QIcon(dot), {1, 1, 1, 1});
    EXPECT_EQ(pixels(sparse[0]).pixelColor(18, 18).alpha(), 0);
}

TEST(StatusFrames, CountIsDrawnIntoTheFrame) {
    const QIcon frame = StatusFrames::make(false, solidGlyph(), {1, 1, 1, 1})[0];
    const QImage one = pixels(StatusFrames::withCount(frame, 1));
    const QImage two = pixels(StatusFrames::withCount(frame, 2));
    const QImage many = pixels(StatusFrames::withCount(frame, 1234));
    EXPECT_NE(one, pixels(frame));
    EXPECT_NE(one, two);
    EXPECT_NE(two, many);
    EXPECT_FALSE(StatusFrames::withCount(frame, 1).isMask());
}

} // namespace
} // namespace skyvane
