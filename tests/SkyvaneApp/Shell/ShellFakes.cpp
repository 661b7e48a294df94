/*
 * Drives the pulse by hand or through virtual time. The fake timer notes each start in a shared
 * FakePulse. VirtualTime's wait moves its clock from one due tick to the next, fires the pulse
 * there, then calls the continuation directly, so long waits end at once.
 */
#include "tests/SkyvaneApp/Shell/ShellFakes.h"

#include <QPainter>
#include <cmath>

namespace skyvane::test {

void FakePulse::tick(int times) {
    for (int i = 0; i < times && active && !dead; ++i)
        if (auto f = fire)
            f();
}

void FakePulseTimer::start(double seconds, std::function<void()> fire) {
    m_pulse->interval = seconds;
    m_pulse->fire = std::move(fire);
    m_pulse->active = true;
    ++m_pulse->starts;
}

StatusSelfTest::Wait VirtualTime::wait() {
    return [this](double seconds, std::function<void()> then) {
        // Fires every interval after the timer's last start, as a repeating timer would.
        double remaining = seconds;
        for (;;) {
            // A start made by the callback or between waits begins a new interval.
            if (pulse->starts != seenStarts) {
                seenStarts = pulse->starts;
                sinceStart = 0;
            }
            if (!pulse->active || pulse->dead || pulse->interval <= 0)
                break;
            const double toFire = pulse->interval - sinceStart;
            // The unfinished part of an interval carries over: at 0.4 s, a 1 s wait ticks twice
            // and keeps 0.2.
            if (toFire > remaining + 1e-9)
                break;
            remaining -= toFire;
            now = addSeconds(now, toFire);
            sinceStart = 0;
            pulse->tick();
        }
        sinceStart += remaining;
        now = addSeconds(now, remaining);
        then();
    };
}

QImage pixels(const QIcon& icon) {
    QImage image(36, 36, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.drawPixmap(QRect(0, 0, 36, 36), icon.pixmap(QSize(36, 36), 1.0));
    return image;
}

} // namespace skyvane::test
