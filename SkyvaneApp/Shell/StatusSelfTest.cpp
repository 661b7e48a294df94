/*
 * Runs a timed script of steps against the tray controller and turns the outcome into a JSON
 * report and an exit status. The whole script is queued first, then walked one step at a time,
 * with the waits between steps handed to the injected wait function. A step usually checks what
 * the previous one set in motion, then sets up the next check, so the order of the steps matters.
 * A failed check only adds its text to the list; the remaining steps still run.
 */
#include "SkyvaneApp/Shell/StatusSelfTest.h"

#include "SkyvaneApp/Shell/StatusBarController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <cmath>

namespace skyvane {

StatusSelfTest::StatusSelfTest(StatusBarController& controller, Wait wait)
    : m_controller(controller), m_wait(std::move(wait)) {}

StatusSelfTest::Wait StatusSelfTest::eventLoopWait(QObject* context) {
    QPointer<QObject> guard(context);
    // The guard covers a context that is gone before the wait starts; passing it to the timer as
    // well drops a callback still pending when the context is destroyed.
    return [guard](double seconds, std::function<void()> then) {
        if (guard)
            QTimer::singleShot(static_cast<int>(std::lround(seconds * 1000)), Qt::PreciseTimer, guard.data(),
                               std::move(then));
    };
}

QByteArray StatusSelfTest::reportText(const QJsonObject& report) {
    QByteArray text = QJsonDocument(report).toJson(QJsonDocument::Indented);
    while (text.endsWith('\n'))
        text.chop(1);
    return text;
}

int StatusSelfTest::exitStatus(const QJsonObject& report, const QByteArray& written) {
    const QJsonValue failures = report.value(QStringLiteral("failures"));
    // A report without a "failures" array also gives 1, since a missing key is not an array.
    return !written.isEmpty() && failures.isArray() && failures.toArray().isEmpty() ? 0 : 1;
}

void StatusSelfTest::run(Done done) {
    m_done = std::move(done);
    m_steps.clear();
    // Has no wait, so the first pass starts at once; the target is noted while no click has been
    // made yet.
    m_steps.push_back({[this] {
        m_controller.setTestReducedMotion(false);
        m_target = m_controller.clickTarget();
    }});
    for (int count : {1, 2, 1})
        addPass(count);
    addModes();
    next(0);
}

void StatusSelfTest::addPass(int count) {
    auto& c = m_controller;
    // Capturing `c` by reference binds to the controller itself, not to the local name, so the
    // steps stay valid after this method returns.
    m_steps.push_back({[this, &c, count] {
                           c.setCount(count);
                           m_mark = c.ticks();
                       },
                       7});
    m_steps.push_back({[this, &c] {
                           // With a mark of 10, a count from 11 to 35 passes: the timer must have
                           // run, but not too fast.
                           if (!(c.ticks() > m_mark && c.ticks() <= m_mark + 25))
                               fail("Timer cadence");
                           c.click();
                       },
                       0.3});
    m_steps.push_back({[this, &c] {
                           if (!c.popoverShown())
                               fail("Popover opens");
                           c.click();
                       },
                       0.3});
    m_steps.push_back({[this, &c] {
                           if (c.popoverShown())
                               fail("Popover closes");
                           if (c.clickTarget() != m_target)
                               fail("Stable click target");
                           // The count drops before the mark is taken, so any tick in the next
                           // second counts as a failure.
                           c.setCount(0);
                           m_mark = c.ticks();
                       },
                       1});
    m_steps.push_back({[this, &c] {
        if (c.ticks() != m_mark || c.animating())
            fail("Idle stops animation");
    }});
}

void StatusSelfTest::addModes() {
    auto& c = m_controller;
    m_steps.push_back({[this, &c] {
                           c.setChecking(true);
                           c.setCount(0);
                           m_mark = c.ticks();
                       },
                       2});
    m_steps.push_back({[this, &c] {
                           if (!(c.ticks() > m_mark && c.item()->icon().isMask()))
                               fail("Checking pulses adaptive monochrome");
                           c.setCount(1);
                           // Read without a wait, so the icon must already have changed when
                           // setCount returns.
                           const QIcon live = c.item()->icon();
                           if (live.isNull() || live.isMask())
                               fail("Live takes priority while checking");
                           c.setTestReducedMotion(true);
                           c.setCount(0);
                           // Equal cache keys mean the very same icon, not merely one that looks
                           // alike.
                           if (c.animating() || c.item()->icon().cacheKey() != c.idleImage().cacheKey())
                               fail("Checking respects Reduce Motion");
                           c.setChecking(false);
                           c.setCount(1);
                           m_mark = c.ticks();
                       },
                       2});
    m_steps.push_back({[this, &c] {
        if (c.ticks() != m_mark || c.animating())
            fail("Reduce Motion stops animation");
    }});
}

void StatusSelfTest::next(std::size_t index) {
    if (index == m_steps.size()) {
        const QJsonObject report{{"failures", QJsonArray::fromStringList(m_failures)},
                                 {"ticks", m_controller.ticks()},
                                 {"clicks", m_controller.clicks()},
                                 {"frames", static_cast<int>(m_controller.frameCount())}};
        if (m_done)
            m_done(report);
        return;
    }
    // This object must outlive the waits, as the callback holds a bare `this`.
    m_steps[index].act();
    if (m_steps[index].waitAfter > 0)
        m_wait(m_steps[index].waitAfter, [this, index] { next(index + 1); });
    else
        next(index + 1);
}

} // namespace skyvane
