#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <filesystem>
#include <vector>

namespace skyvane {

// Draws one 144 x 144 Stream Deck key as PNG. Built once per run from the assets folder; the
// output depends only on the arguments and the three resources. Not thread-safe (GUI thread).
class KeyRenderer {
public:
    static constexpr int kSize = 144;
    static constexpr int kAvatarSize = 60; // the avatar circle's side; callers may pre-scale to it

    // Loads "Backgrounds/key.png", "Avatars/creator-fallback.png" and "Animations/live-pulse.json";
    // a missing or unusable resource falls back as documented and never fails.
    explicit KeyRenderer(const std::filesystem::path& assets);

    // The key as PNG: draw() encoded without loss.
    QByteArray render(const QString& name, const QString& platform, const QString& label, bool live,
                      int phase, const QImage* avatar) const;

    // The key's bitmap, opaque, before encoding.
    QImage draw(const QString& name, const QString& platform, const QString& label, bool live, int phase,
                const QImage* avatar) const;

    // The pulse opacities as read (never empty); phase p uses frames()[p mod size].
    const std::vector<double>& frames() const { return m_frames; }

    // The live badge's opacity at a phase: the frame clamped to 0.2...1.0.
    double pulseOpacity(int phase) const;

private:
    QImage m_background;
    QImage m_fallback;
    std::vector<double> m_frames;
    QImage m_base;            // black with the background drawn over it: where every key starts
    QImage m_fallbackBase[2]; // m_base with the fallback picture in the circle, not live and live
};

// The pulse frames of a live-pulse.json text; empty when it is not {"opacityFrames": [numbers...]}.
std::vector<double> decodePulseFrames(const QByteArray& json);

} // namespace skyvane
