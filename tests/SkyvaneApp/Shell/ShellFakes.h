#pragma once

#include "SkyvaneApp/Desktop/UrlOpener.h"
#include "SkyvaneApp/Shell/PulseTimer.h"
#include "SkyvaneApp/Shell/StatusSelfTest.h"
#include "SkyvaneCore/base/Time.h"

#include <QIcon>
#include <QImage>
#include <memory>
#include <string>
#include <vector>

namespace skyvane::test {

// The pulse timer, fired by the test; shared so the test still sees it once the controller owns it.
struct FakePulse {
    double interval = 0;
    std::function<void()> fire;
    bool active = false;
    bool dead = false; // never fires: a timer that was never created
    int starts = 0;

    void tick(int times = 1);
};

class FakePulseTimer : public PulseTimer {
public:
    explicit FakePulseTimer(std::shared_ptr<FakePulse> pulse) : m_pulse(std::move(pulse)) {}
    void start(double seconds, std::function<void()> fire) override;
    void stop() override { m_pulse->active = false; }
    bool active() const override { return m_pulse->active; }

private:
    std::shared_ptr<FakePulse> m_pulse;
};

// Virtual time for the self-test: a wait moves the clock and fires the pulse as often as it would.
struct VirtualTime {
    std::shared_ptr<FakePulse> pulse = std::make_shared<FakePulse>();
    TimePoint now = fromEpochSeconds(1'800'000'000);
    int seenStarts = 0;
    double sinceStart = 0;

    StatusSelfTest::Wait wait();
    NowFunction clock() {
        return [this] { return now; };
    }
};

class RecordingUrlOpener : public UrlOpener {
public:
    std::vector<std::string> opened;
    bool open(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
};

// The icon's pixels at 36 × 36.
QImage pixels(const QIcon& icon);

} // namespace skyvane::test
