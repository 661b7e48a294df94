#include "SkyvaneApp/Shell/QtPulseTimer.h"

#include <cmath>

namespace skyvane {

QtPulseTimer::QtPulseTimer() {
    m_timer.setTimerType(Qt::CoarseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        // A copy, since the call may stop or restart this timer.
        if (auto fire = m_fire)
            fire();
    });
}

void QtPulseTimer::start(double seconds, std::function<void()> fire) {
    m_fire = std::move(fire);
    m_timer.start(static_cast<int>(std::lround(seconds * 1000)));
}

void QtPulseTimer::stop() {
    m_timer.stop();
    m_fire = nullptr;
}

bool QtPulseTimer::active() const {
    return m_timer.isActive();
}

} // namespace skyvane
