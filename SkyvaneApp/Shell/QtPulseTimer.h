#pragma once

#include "SkyvaneApp/Shell/PulseTimer.h"

#include <QTimer>

namespace skyvane {

// The pulse on Qt's event loop: a coarse repeating timer, so the system may coalesce wake-ups.
class QtPulseTimer : public PulseTimer {
public:
    QtPulseTimer();
    void start(double seconds, std::function<void()> fire) override;
    void stop() override;
    bool active() const override;

private:
    QTimer m_timer;
    std::function<void()> m_fire;
};

} // namespace skyvane
