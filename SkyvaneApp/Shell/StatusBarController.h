#pragma once

#include "SkyvaneApp/Desktop/UrlOpener.h"
#include "SkyvaneApp/Shell/PulseTimer.h"
#include "SkyvaneCore/base/Time.h"
#include "SkyvaneCore/model/Snapshot.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace skyvane {

class AppModel;
class StatusPopover;

// The application's tray item: a glyph that pulses red while creators are live (the count drawn
// into it and given in its tooltip) and in the tray's colour while a check runs; a left click
// toggles the watchlist popover and forces a check, a right or Control-click opens the menu.
// Reads the model's published state and calls its actions only. GUI thread.
class StatusBarController : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::unique_ptr<PulseTimer> timer;         // null: a Qt timer
        std::function<bool()> systemReducedMotion; // null: never reduced
        std::shared_ptr<UrlOpener> opener;         // null: the desktop's opener
        NowFunction now = systemNow;
    };

    static constexpr double kPulseSeconds = 0.4;

    // Without a model the popover shows a placeholder and nothing is subscribed.
    explicit StatusBarController(AppModel* model);
    StatusBarController(AppModel* model, Options options);
    ~StatusBarController() override;

    // Live entries with alerts on, as the snapshot was published.
    static int liveCount(const Snapshot& snapshot);

    // The item's tooltip for `count` live creators.
    static QString toolTip(int count);

    // Display state (the self-test drives these directly).
    void setCount(int n);
    void setChecking(bool checking);
    void setTestReducedMotion(std::optional<bool> reduced);
    // Re-reads the system's Reduce Motion setting, after it changed.
    void reducedMotionChanged();

    // A left click on the item, as the tray reports it.
    void click();
    // Opens the popover (and forces a check) unless it is shown; for a later launch of the app.
    void showPopover();

    int count() const { return m_count; }
    int ticks() const { return m_ticks; }
    int clicks() const { return m_clicks; }
    bool animating() const { return m_timer->active(); }
    qsizetype frameCount() const { return m_frames.size(); }
    QIcon idleImage() const { return m_idleImage; }
    QSystemTrayIcon* item() const { return m_item; }
    // What the user clicks: the window that shows the icon, or "hidden". It changes when the tray
    // icon is hidden or made anew.
    QString clickTarget() const;
    // The popover, built when first asked for (the first click that opens it).
    StatusPopover* popover();
    QMenu* menu() const { return m_menu; }
    bool popoverShown() const;

private:
    void subscribe();
    void modelRefreshingChanged();
    void modelSnapshotChanged();
    QRect anchor() const;
    void buildMenu();
    void updateAnimation();
    void advance();
    bool reducedMotion() const;
    void showImage(const QIcon& icon);
    void activated(QSystemTrayIcon::ActivationReason reason);
    void handleClick();
    void togglePopover();
    void showContextMenu();
    void closePopover();
    void checkNow();
    void openSettings();
    void openGettingStarted();
    void openWhatnotTerms();
    void quitApp();

    Options m_options;
    std::unique_ptr<PulseTimer> m_timer;
    QPointer<AppModel> m_model;
    QSystemTrayIcon* m_item = nullptr;
    StatusPopover* m_popover = nullptr;
    QMenu* m_menu = nullptr;
    QIcon m_idleImage;
    QList<QIcon> m_frames;
    QList<QIcon> m_countedFrames; // m_frames with the count drawn in
    QList<QIcon> m_checkingFrames;
    bool m_checking = false;
    std::optional<int> m_publishedCount;     // last count taken from a snapshot
    std::optional<bool> m_publishedChecking; // last refreshing value taken from the model
    int m_countDrawn = -1;                   // the count in m_countedFrames
    int m_count = 0;
    int m_phase = 0;
    int m_ticks = 0;
    int m_clicks = 0;
    std::optional<bool> m_testReducedMotion;
    std::optional<TimePoint> m_dismissedAt; // closed by Qt, not by a toggle
    bool m_closingByToggle = false;
};

} // namespace skyvane
