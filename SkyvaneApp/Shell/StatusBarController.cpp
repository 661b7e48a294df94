/*
 * Turns the model's state into the tray item's picture and tooltip. Model signals are compared
 * with the last published values, and real changes go through setCount() or setChecking() to
 * updateAnimation(), which stops the timer, shows a resting picture and starts the pulse again if
 * motion is allowed. Each tick then runs advance(), which steps through the prepared frames. The
 * popover is made on demand, and the self-test can drive the same setters without a model.
 */
#include "SkyvaneApp/Shell/StatusBarController.h"

#include "SkyvaneApp/AppModel/AppModel.h"
#include "SkyvaneApp/Desktop/ProcessUrlOpener.h"
#include "SkyvaneApp/Shell/PopoverContent.h"
#include "SkyvaneApp/Shell/QtPulseTimer.h"
#include "SkyvaneApp/Shell/StatusFrames.h"
#include "SkyvaneApp/Shell/StatusPopover.h"

#include <QMenu>
#include <algorithm>

namespace skyvane {

StatusBarController::StatusBarController(AppModel* model) : StatusBarController(model, Options()) {}

// m_timer is initialised from m_options, which works because m_options is declared before it. A
// null timer or opener is replaced in the body.
StatusBarController::StatusBarController(AppModel* model, Options options)
    : m_options(std::move(options)), m_timer(std::move(m_options.timer)), m_model(model) {
    if (!m_timer)
        m_timer = std::make_unique<QtPulseTimer>();
    if (!m_options.opener)
        m_options.opener = std::make_shared<ProcessUrlOpener>();
    m_item = new QSystemTrayIcon(this);
    m_idleImage = StatusFrames::idle();
    // The frames must exist before subscribe(), which takes over the model's current state at once
    // and may draw a count into them.
    m_frames = StatusFrames::make(false);
    m_checkingFrames = StatusFrames::make(true);
    buildMenu();
    if (model)
        subscribe();

    connect(m_item, &QSystemTrayIcon::activated, this, &StatusBarController::activated);
    m_item->setIcon(m_idleImage);
    setCount(model ? model->liveCount() : 0);
    m_item->show();
}

// The popover's tray-area callback reads m_item, so the popover is deleted here, while the item, a
// child object, still lives; the item goes later in the QObject destructor.
StatusBarController::~StatusBarController() {
    m_timer->stop();
    delete m_popover;
    delete m_menu;
}

// Built on first use: until then an idle tray item holds no watchlist widgets, fonts or pictures.
StatusPopover* StatusBarController::popover() {
    if (m_popover)
        return m_popover;
    m_popover = new StatusPopover(makePopoverContent(m_model));
    m_popover->setTrayArea([this] { return m_item->geometry(); });
    connect(m_popover, &StatusPopover::hidden, this, [this](bool fromOutside) {
        if (fromOutside && !m_closingByToggle)
            m_dismissedAt = m_options.now();
    });
    return m_popover;
}

// With three creators live and one of them having notifications off, the result is 2.
int StatusBarController::liveCount(const Snapshot& snapshot) {
    return static_cast<int>(
        std::count_if(snapshot.creators.begin(), snapshot.creators.end(), [](const auto& entry) {
            return entry.observation.state == LiveState::live && entry.creator.notifications;
        }));
}

// Both handlers are called once by hand, since the signals only tell of changes made after
// connecting.
void StatusBarController::subscribe() {
    connect(m_model, &AppModel::refreshingChanged, this, &StatusBarController::modelRefreshingChanged);
    connect(m_model, &AppModel::snapshotChanged, this, &StatusBarController::modelSnapshotChanged);
    modelRefreshingChanged();
    modelSnapshotChanged();
}

void StatusBarController::modelRefreshingChanged() {
    // An empty optional equals no value, so the first call always gets through. Later repeats stop
    // here, because setChecking() would restart the pulse.
    if (!m_model || m_publishedChecking == m_model->refreshing())
        return;
    m_publishedChecking = m_model->refreshing();
    setChecking(*m_publishedChecking);
}

void StatusBarController::modelSnapshotChanged() {
    if (!m_model)
        return;
    const int n = liveCount(m_model->snapshot());
    // A new snapshot with the same count must not reach setCount(), or the pulse would jump back
    // to its start.
    if (m_publishedCount == n)
        return;
    m_publishedCount = n;
    setCount(n);
}

void StatusBarController::setCount(int n) {
    m_count = std::max(n, 0);
    // Counted frames are redrawn only for a new positive number. Going from 2 to 0 and back to 2
    // reuses them, as m_countDrawn stays 2 in between.
    if (m_count > 0 && m_countDrawn != m_count) {
        m_countedFrames.clear();
        for (const QIcon& frame : m_frames)
            m_countedFrames.push_back(StatusFrames::withCount(frame, m_count));
        m_countDrawn = m_count;
    }
    m_item->setToolTip(toolTip(m_count));
    updateAnimation();
}

QString StatusBarController::toolTip(int count) {
    if (count <= 0)
        return QStringLiteral("Skyvane \u2014 click to open");
    return QString::number(count) + (count == 1 ? QStringLiteral(" creator live \u2014 click to open")
                                                : QStringLiteral(" creators live \u2014 click to open"));
}

void StatusBarController::setChecking(bool checking) {
    m_checking = checking;
    updateAnimation();
}

// Only stores the override. A running pulse notices it at its next tick; a still picture starts
// moving only after another call to updateAnimation().
void StatusBarController::setTestReducedMotion(std::optional<bool> reduced) {
    m_testReducedMotion = reduced;
}

void StatusBarController::reducedMotionChanged() {
    // Queued, so the picture changes on a later turn of the event loop and not inside the change
    // signal.
    QMetaObject::invokeMethod(
        this, [this] { updateAnimation(); }, Qt::QueuedConnection);
}

bool StatusBarController::reducedMotion() const {
    if (m_testReducedMotion)
        return *m_testReducedMotion;
    return m_options.systemReducedMotion && m_options.systemReducedMotion();
}

// The tray item redraws, through the display server, on every picture it is given; each refresh
// offer starts and ends a check, so the still glyph would be given twice a turn.
void StatusBarController::showImage(const QIcon& icon) {
    // Copies of one QIcon share a cache key, so giving the same stored frame again is skipped.
    // Icons drawn separately have different keys even if they look alike.
    if (m_item->icon().cacheKey() != icon.cacheKey())
        m_item->setIcon(icon);
}

// Every change restarts the pulse from its first picture.
void StatusBarController::updateAnimation() {
    m_timer->stop();
    m_phase = 0;
    if (m_count == 0 && !m_checking) {
        showImage(m_idleImage);
        return;
    }
    // Under reduced motion this picture stays, so it must already carry the count. Index 2
    // requires at least three frames.
    showImage(m_count > 0 ? m_countedFrames[2] : m_idleImage);
    if (reducedMotion())
        return;
    QPointer<StatusBarController> self(this);
    m_timer->start(kPulseSeconds, [self] {
        if (self)
            self->advance();
    });
}

void StatusBarController::advance() {
    // The motion setting is read again at each tick, so a pulse that is no longer wanted ends here
    // on its resting picture.
    if ((m_count == 0 && !m_checking) || reducedMotion()) {
        updateAnimation();
        return;
    }
    // The phase starts at 0 and is raised before drawing, so the first tick shows index 1. The
    // length of m_frames bounds the other two lists as well, so m_checkingFrames must not be
    // shorter.
    m_phase = (m_phase + 1) % static_cast<int>(m_frames.size());
    // A positive count wins over a running check, so the number stays visible while checking.
    showImage(m_count > 0 ? m_countedFrames[m_phase] : m_checkingFrames[m_phase]);
    ++m_ticks;
}

} // namespace skyvane
