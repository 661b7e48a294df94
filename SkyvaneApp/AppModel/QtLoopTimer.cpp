/*
 * Keeps one callback beside a single-shot timer, so scheduling again replaces both the time and
 * the callback.
 */
#include "SkyvaneApp/AppModel/QtLoopTimer.h"

#include <cmath>

namespace skyvane {

QtLoopTimer::QtLoopTimer() {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        // Moved out before the call, so a callback that calls schedule() does not have its new
        // wake-up cleared.
        auto fire = std::move(m_fire);
        m_fire = nullptr;
        if (fire)
            fire();
    });
}

void QtLoopTimer::schedule(double seconds, std::function<void()> fire) {
    m_fire = std::move(fire);
    // Rounded to milliseconds: 0.25 becomes 250, and negative delays become 0.
    m_timer.start(static_cast<int>(std::lround(std::max(0.0, seconds) * 1000)));
}

void QtLoopTimer::cancel() {
    m_timer.stop();
    m_fire = nullptr;
}

} // namespace skyvane
