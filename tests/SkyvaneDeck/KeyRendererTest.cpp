/*
 * Draws keys and checks them by their pixels. Single pixels show the colours of badge, border and
 * avatar, and inkIn() measures text by the rows and columns that hold light pixels. Most tests use
 * a temporary assets folder without a background, so that keys are drawn on black and expected
 * colours can be worked out by hand. Two tests compare whole pictures instead: the decoded PNG
 * with the drawing it was made from, and the renderer's drawing with the same shapes drawn plainly
 * by drawnWhole(). The last one loads the assets that are shipped in the package.
 */
#include "SkyvaneDeck/KeyRenderer.h"

#include "tests/SkyvaneDeck/DeckTestSupport.h"
#include "tests/support/TempDir.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

namespace skyvane {
namespace {

// A pixel inside the badge, left of any label text; one on the border; one in the avatar circle.
constexpr int kBadgeX = 8, kBadgeY = 13;
// The border is 4 wide and centred 2 from the edge, so it covers x 0 to 4. Half-way down the key
// no rounded corner interferes.
constexpr int kBorderX = 3, kBorderY = 72;
constexpr int kAvatarX = 72, kAvatarY = 50;

// Brings every PNG to one pixel format, whichever the decoder chose, so that images can be
// compared with ==.
QImage decode(const QByteArray& png) {
    QImage image;
    EXPECT_TRUE(image.loadFromData(png, "png"));
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Rows and columns of the box (x0, y0)-(x1, y1) where some pixel is light: text drawn in white.
struct Ink {
    std::vector<bool> rows, columns;
    int height() const { return extent(rows); }
    // Counts from the first mark to the last, gaps included: for 0 1 0 1 0 the first is at 1 and
    // last.base() points to 4, one past the last mark, which gives 3. Without a mark it gives 0.
    static int extent(const std::vector<bool>& marks) {
        const auto first = std::find(marks.begin(), marks.end(), true);
        const auto last = std::find(marks.rbegin(), marks.rend(), true);
        return first == marks.end() ? 0 : static_cast<int>(std::distance(first, last.base()));
    }
};
// The box leaves out column x1 and row y1, and the marks are counted from its top left corner.
Ink inkIn(const QImage& key, int x0, int y0, int x1, int y1) {
    Ink ink{std::vector<bool>(static_cast<size_t>(y1 - y0)), std::vector<bool>(static_cast<size_t>(x1 - x0))};
    // Green tells white text from what lies behind it: the grey badge has 85 and the live red 59,
    // both well below 150.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (qGreen(key.pixel(x, y)) > 150) {
                ink.rows[static_cast<size_t>(y - y0)] = true;
                ink.columns[static_cast<size_t>(x - x0)] = true;
            }
    return ink;
}

class KeyRendererTest : public ::testing::Test {
protected:
    // Drawing text needs Qt's fonts, which need a QGuiApplication.
    void SetUp() override { test::ensureGuiApp(); }

    // An assets folder holding only a pulse file (no background, no fallback): a black key.
    std::filesystem::path assetsWithPulse(const std::string& json) {
        std::filesystem::create_directories(m_dir.path() / "Animations");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a renderer reads it.
        std::ofstream(m_dir.path() / "Animations" / "live-pulse.json") << json;
        return m_dir.path();
    }

    test::TempDir m_dir;
};

TEST_F(KeyRendererTest, LiveBadgeAndBorderFollowThePulseFrames) {
    struct Case {
        std::string pulse;
        std::vector<double> alphas; // for phases 0, 1, 2, ...
    };
    // Phases go round the frames: with four of them, phase 4 shows the first again. Frames outside
    // the range are pulled in, 0.05 to 0.2 and 3 to 1.0. An empty list, a missing key, a single
    // entry that is no number or text that is not JSON gives the built-in frames 0.5, 0.75, 1.0,
    // 0.75.
    const Case cases[] = {
        {"{\"opacityFrames\": [0.5, 0.75, 1.0, 0.75]}", {0.5, 0.75, 1.0, 0.75, 0.5}},
        {"{\"opacityFrames\": [0.05, 3]}", {0.2, 1.0, 0.2}},
        {"{\"opacityFrames\": []}", {0.5, 0.75, 1.0, 0.75}},
        {"{\"frames\": [0.3]}", {0.5, 0.75}},
        {"{\"opacityFrames\": [0.3, \"x\"]}", {0.5, 0.75}},
        {"not json", {0.5, 0.75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pulse);
        const KeyRenderer renderer(assetsWithPulse(c.pulse));
        for (size_t phase = 0; phase < c.alphas.size(); ++phase) {
            const QImage key =
                decode(renderer.render("Ann", "Twitch", "LIVE", true, static_cast<int>(phase), nullptr));
            ASSERT_EQ(key.size(), QSize(144, 144));
            // The badge's red is 255 and lies on black, so the opacity can be read from the pixel:
            // 0.5 gives 127.5, rounded to 128. The tolerance of 2 allows for rounding while
            // blending.
            const int expected = static_cast<int>(std::lround(255 * c.alphas[phase]));
            EXPECT_NEAR(qRed(key.pixel(kBadgeX, kBadgeY)), expected, 2) << "phase " << phase;
            EXPECT_NEAR(qRed(key.pixel(kBorderX, kBorderY)), expected, 2) << "phase " << phase;
        }
    }
}

TEST_F(KeyRendererTest, KeyThatIsNotLiveIsGreyWithoutBorderAndIgnoresThePhase) {
    const KeyRenderer renderer(m_dir.path());
    const QByteArray first = renderer.render("Ann", "Twitch", "OFFLINE", false, 0, nullptr);
    // The bytes are compared, not just the pixels: a key that is not live gives the same message
    // in every phase.
    EXPECT_EQ(first, renderer.render("Ann", "Twitch", "OFFLINE", false, 3, nullptr));
    const QImage key = decode(first);
    EXPECT_EQ(key.pixel(kBadgeX, kBadgeY), qRgb(85, 85, 85));
    EXPECT_EQ(key.pixel(kBorderX, kBorderY), qRgb(0, 0, 0));
}

TEST_F(KeyRendererTest, AvatarIsDimmedUnlessLiveAndReplacesTheInitial) {
    const KeyRenderer renderer(m_dir.path());
    // A white picture on black shows its opacity directly as a grey value.
    QImage white(60, 60, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    EXPECT_NEAR(
        qGreen(decode(renderer.render("Ann", "Twitch", "LIVE", true, 0, &white)).pixel(kAvatarX, kAvatarY)),
        255, 1);
    // A creator who is not live has the picture drawn at 0.55, and 255 * 0.55 is about 140.
    EXPECT_NEAR(
        qGreen(
            decode(renderer.render("Ann", "Twitch", "OFFLINE", false, 0, &white)).pixel(kAvatarX, kAvatarY)),
        140, 2);
    // Without a picture and a fallback the circle stays black but the initial is drawn in white.
    const QImage initial = decode(renderer.render("ann", "Twitch", "OFFLINE", false, 0, nullptr));
    // The same key without a name is the baseline: whatever is white in one and not in the other
    // is the initial.
    const QImage none = decode(renderer.render("", "Twitch", "OFFLINE", false, 0, nullptr));
    int whiteInInitial = 0, whiteInNone = 0;
    // This window lies in the avatar circle, below the badge and above the name line, so no other
    // text is counted.
    for (int y = 42; y < 71; ++y)
        for (int x = 42; x < 102; ++x) {
            whiteInInitial += qGreen(initial.pixel(x, y)) > 200;
            whiteInNone += qGreen(none.pixel(x, y)) > 200;
        }
    EXPECT_GT(whiteInInitial, 20);
    EXPECT_EQ(whiteInNone, 0);
}

TEST_F(KeyRendererTest, LongNameStaysOnOneLineInsideTheKey) {
    const KeyRenderer renderer(m_dir.path());
    const QImage key =
        decode(renderer.render(QString(80, QChar('W')), "Twitch", "OFFLINE", false, 0, nullptr));
    // The name line (y 90..110) keeps a margin of 6 on both sides.
    for (int y = 90; y < 110; ++y) {
        // With a margin of 6 on a key 144 wide, column 5 is the last one on the left that must
        // stay dark and 138 the first on the right.
        EXPECT_LT(qGreen(key.pixel(5, y)), 40);
        EXPECT_LT(qGreen(key.pixel(138, y)), 40);
    }
}

TEST_F(KeyRendererTest, LongNameEndsInAnEllipsis) {
    const KeyRenderer renderer(m_dir.path());
    const QImage key =
        decode(renderer.render(QString(80, QChar('W')), "Twitch", "OFFLINE", false, 0, nullptr));
    const Ink line = inkIn(key, 0, 90, 144, 110);
    // The first row with ink, counted from y 90. Together with the height it tells where the
    // letters really stand, whatever font is installed.
    const auto top = std::find(line.rows.begin(), line.rows.end(), true) - line.rows.begin();
    ASSERT_GT(line.height(), 8);
    // From the right: ink only in the lower third of the line (the dots), until the last W.
    const int dotTop = 90 + static_cast<int>(top) + 2 * line.height() / 3;
    int dots = 0;
    bool inDot = false;
    for (int x = 143; x >= 0; --x) {
        // Ink above the dots means that the last letter has been reached, so the count ends here.
        if (inkIn(key, x, 90, x + 1, dotTop).height() > 0)
            break;
        const bool ink = inkIn(key, x, dotTop, x + 1, 110).height() > 0;
        // A dot is several columns wide, so it is counted once, where ink begins after a column
        // without any.
        dots += ink && !inDot;
        inDot = ink;
    }
    EXPECT_EQ(dots, 3);
}

TEST_F(KeyRendererTest, LabelsOfMoreThanTwelveCharactersAreDrawnSmaller) {
    struct Case {
        QString twelve, thirteen;
    };
    // The first pair has the same letter throughout, so that only the length differs; the second
    // has real labels of 12 and 15 characters.
    const Case cases[] = {{"HHHHHHHHHHHH", "HHHHHHHHHHHHH"}, {"PROFILE ONLY", "CHECKING STATUS"}};
    const KeyRenderer renderer(m_dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thirteen.toStdString());
        // The badge of a key that is not live, where only the label is light.
        const auto labelHeight = [&](const QString& label) {
            return inkIn(decode(renderer.render("Ann", "Twitch", label, false, 0, nullptr)), 6, 3, 138, 24)
                .height();
        };
        const double big = labelHeight(c.twelve), small = labelHeight(c.thirteen);
        // Ends the test before the division if the label was hardly drawn or not found.
        ASSERT_GT(small, 3);
        // The sizes are expected to be as 12 to 9, about 1.33. Heights are whole pixels, so the
        // ratio is coarse: 9 rows against 7 give 1.29, which still passes.
        EXPECT_NEAR(big / small, 12.0 / 9.0, 0.15) << big << " against " << small;
    }
}

// Qt's PNG encoding at its default settings: what a key was sent as before it was made faster.
QImage decodedDefaultPng(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&buffer, "png").write(image));
    return decode(png);
}

TEST_F(KeyRendererTest, EncodingKeepsEveryPixelOfTheDrawnKey) {
    QImage gradient(97, 61, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds arbitrary memory, and the half-transparent gradient would blend with it.
    gradient.fill(Qt::transparent);
    {
        // The inner block ends the painter before the picture is used as an avatar.
        QPainter p(&gradient);
        QLinearGradient g(0, 0, 97, 61);
        g.setColorAt(0, QColor(255, 0, 0, 128));
        g.setColorAt(1, QColor(0, 255, 60));
        p.fillRect(gradient.rect(), g);
    }
    struct Case {
        QString name, label;
        bool live;
        int phase;
        const QImage* avatar;
    };
    // Covers a scaled, partly transparent picture, text outside Latin, a shortened name, a small
    // label and an empty name, since a lossy or wrong encoding may show in some kinds of picture
    // only.
    const Case cases[] = {
        {"Creator Name", "LIVE", true, 0, &gradient},
        {"Creator Name", "LIVE", true, 1, nullptr},
        {"émilie ☕ 日本", "OFFLINE", false, 0, &gradient},
        {QString(60, QChar('W')), "STATUS UNAVAILABLE", false, 2, nullptr},
        {"", "CHOOSE", true, 3, nullptr},
    };
    const std::filesystem::path package = std::filesystem::path(SKYVANE_DECK_PACKAGE_DIR) / "Assets";
    // Each case is drawn once with the package's own background and pictures, and once on plain
    // black from an empty folder.
    for (const auto& assets : {package, m_dir.path()}) {
        const KeyRenderer renderer(assets);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name.toStdString() + " " + c.label.toStdString() + " phase " +
                         std::to_string(c.phase));
            const QImage drawn = renderer.draw(c.name, "Twitch", c.label, c.live, c.phase, c.avatar);
            const QImage sent = decode(renderer.render(c.name, "Twitch", c.label, c.live, c.phase, c.avatar));
            // Images in different formats never compare equal, so the drawing is converted to the
            // format decode() returns.
            EXPECT_EQ(sent, drawn.convertToFormat(QImage::Format_ARGB32));
            // The same drawing sent through Qt's default encoder must decode to the same pixels.
            EXPECT_EQ(sent, decodedDefaultPng(drawn));
        }
    }
}

// Each channel follows its own rule, so a shifted, mirrored or wrongly scaled picture cannot
// match: the pixel at (10, 20) is (20, 80, 200).
QImage pattern(int width, int height) {
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb(x * 2 % 256, y * 4 % 256, (x * y) % 256));
    return picture;
}

// What the key's picture, badge and live border look like drawn whole, each in one call, on black.
QImage drawnWhole(const QImage& picture, bool live) {
    QImage key(144, 144, QImage::Format_ARGB32_Premultiplied);
    key.fill(Qt::black);
    QPainter p(&key);
    // The comparison is exact, and smoothed edges and scaled pictures depend on these hints.
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    const QRectF circle(42, 26, 60, 60); // (42, 58, 60, 60) from the bottom-left
    QPainterPath clip;
    clip.addEllipse(circle);
    // The clip and the opacity are meant for the picture alone; restore() removes them before the
    // badge is drawn.
    p.save();
    p.setClipPath(clip);
    p.setOpacity(live ? 1.0 : 0.55);
    p.drawImage(circle, picture);
    p.restore();
    QColor badge(85, 85, 85);
    if (live) {
        badge = QColor(255, 59, 48);
        // The first of the built-in pulse frames: the caller draws phase 0 from a folder without a
        // pulse file.
        badge.setAlphaF(0.5f);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(badge);
    p.drawRoundedRect(QRectF(6, 3, 132, 21), 5, 5);
    if (live) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(badge, 4));
        p.drawRoundedRect(QRectF(2, 2, 140, 140), 10, 10);
    }
    return key;
}

// The renderer draws shapes band by band, and the fallback picture once for every key: the keys
// must be what drawing each shape whole, every time, gives.
TEST_F(KeyRendererTest, KeysAreDrawnAsIfEachShapeWereDrawnWhole) {
    const QImage fitting = pattern(60, 60), scaled = pattern(97, 61);
    const QImage fallback = pattern(120, 120);
    std::filesystem::create_directories(m_dir.path() / "Avatars");
    // Saved before the renderer is made, so that the file is there whenever the renderer loads it.
    ASSERT_TRUE(
        fallback.save(QString::fromStdString((m_dir.path() / "Avatars" / "creator-fallback.png").string())));
    // Read back from the file, so that the expected picture has gone through the same PNG decoding
    // as the renderer's.
    const QImage fallbackAsLoaded =
        QImage(QString::fromStdString((m_dir.path() / "Avatars" / "creator-fallback.png").string()))
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const KeyRenderer renderer(m_dir.path()); // no background: a black key
    struct Case {
        const char* what;
        const QImage* avatar;
        const QImage& shown;
    };
    // The fallback case passes no avatar, which makes the renderer use the file saved above.
    const Case cases[] = {{"avatar of the circle's size", &fitting, fitting},
                          {"avatar to scale", &scaled, scaled},
                          {"fallback", nullptr, fallbackAsLoaded}};
    for (const Case& c : cases)
        for (const bool live : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (live ? ", live" : ", not live"));
            // An empty name draws no initial over the fallback.
            EXPECT_EQ(renderer.draw("", "", "", live, 0, c.avatar), drawnWhole(c.shown, live));
        }
}

TEST_F(KeyRendererTest, PackageAssetsAreUsable) {
    const std::filesystem::path assets = std::filesystem::path(SKYVANE_DECK_PACKAGE_DIR) / "Assets";
    QImage background(QString::fromStdString((assets / "Backgrounds" / "key.png").string()));
    QImage fallback(QString::fromStdString((assets / "Avatars" / "creator-fallback.png").string()));
    // QImage reports a missing or unreadable file by being null, not by an error.
    EXPECT_FALSE(background.isNull());
    EXPECT_FALSE(fallback.isNull());
    QFile pulse(QString::fromStdString((assets / "Animations" / "live-pulse.json").string()));
    ASSERT_TRUE(pulse.open(QIODevice::ReadOnly));
    // These equal the frames the renderer uses when it finds no usable file, so a live key pulses
    // alike in both cases.
    EXPECT_EQ(decodePulseFrames(pulse.readAll()), (std::vector<double>{0.5, 0.75, 1.0, 0.75}));
}

} // namespace
} // namespace skyvane
