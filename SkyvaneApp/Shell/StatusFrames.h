#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>
#include <array>
#include <vector>

namespace skyvane {

// The tray item's pictures: the still glyph, the four-frame pulses and the live count drawn into
// a frame (Linux trays show no text beside an icon). Every picture is drawn when a tray first asks
// for a size, at that size and scale, so none is ever scaled up. GUI thread.
class StatusFrames {
public:
    StatusFrames() = delete;

    static constexpr int kFrameCount = 4;
    // The icon sizes trays use, in pixels at 1×.
    static constexpr std::array<int, 5> kSizes{16, 22, 24, 32, 48};

    // The four opacities listed in an animation file; the defaults 0.55, 0.8, 1.0, 0.8 unless the
    // text is a JSON array of exactly four numbers.
    static std::vector<double> opacities(const QByteArray& json);

    // The glyph's picture as drawn, larger than any size above.
    static QImage glyph();
    // The still glyph in the tray's colour, a mask.
    static QIcon idle();
    static QIcon idle(const QImage& glyph);
    // Four frames of the glyph at the opacities of the animation file, each clamped to 0.4...1.0:
    // red for the live pulse, in the tray's colour (masks) for the checking pulse.
    static QList<QIcon> make(bool checking);
    // The same from the given glyph and opacities.
    static QList<QIcon> make(bool checking, const QImage& glyph, const std::vector<double>& opacities);
    // The count as the badge shows it: the number, "99+" from 100 on.
    static QString countText(int count);
    // `frame` with `count` in a badge at its lower right.
    static QIcon withCount(const QIcon& frame, int count);
};

} // namespace skyvane
