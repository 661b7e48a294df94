#pragma once

#include "SkyvaneApp/AppModel/LoopTimer.h"

#include <QTimer>

namespace skyvane {

// The loop's timer on Qt's event loop: a single-shot precise timer (monotonic clock).
// Lives on the thread that created it.
class QtLoopTimer : public LoopTimer {
public:
    QtLoopTimer();
    void schedule(double seconds, std::function<void()> fire) override;
    void cancel() override;

private:
    QTimer m_timer;
    std::function<void()> m_fire;
};

} // namespace skyvane
