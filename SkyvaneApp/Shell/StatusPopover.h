#pragma once

#include <QFrame>
#include <QRect>
#include <functional>

class QScrollArea;
class QWindow;

namespace skyvane {

// The tray's popover: a frameless tool window around one content widget, without a pointer grab,
// so the click that dismisses it still reaches what the user clicked. It closes when the
// application loses activation or another of its windows takes focus, and on a press in another
// window of this application (except the tray icon's own, `trayArea`). Escape closes it unless a
// menu or drop-down of its own is open, which Escape closes first; Return clicks the focused
// button. It fits the screen it opens on, scrolling its content when that is taller, and follows
// the content's height as it grows and shrinks. GUI thread.
class StatusPopover : public QFrame {
    Q_OBJECT
public:
    // Room kept free between the popover and the edges of the screen's free area.
    static constexpr int kScreenMargin = 8;

    explicit StatusPopover(QWidget* content);
    ~StatusPopover() override;

    // Shows it next to `anchor` (global coordinates) on the anchor's screen and gives it focus.
    void showAt(const QRect& anchor);
    QWidget* content() const { return m_content; }
    // The tallest the popover may be beside `anchor` on a screen with this free area.
    static int heightLimit(const QRect& available, const QRect& anchor);
    // Where presses count as the tray icon's (global coordinates); empty: nowhere.
    void setTrayArea(std::function<QRect()> trayArea) { m_trayArea = std::move(trayArea); }

signals:
    // `fromOutside`: not closed by Escape (focus or activation moved away, a press elsewhere, or
    // close() was called).
    void hidden(bool fromOutside);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool holds(const QWidget* widget) const;
    bool keyPressed(QKeyEvent* key);
    void mousePressedIn(QWindow* window, const QPoint& global);
    void focusMoved(QWindow* now);
    void closeOwnPopups();
    void fit();
    QRect availableArea() const;

    QWidget* m_content;
    QScrollArea* m_scroll;
    std::function<QRect()> m_trayArea;
    QRect m_anchor;
    bool m_hadFocus = false;
    bool m_closingOnKey = false;
    bool m_fitQueued = false;
};

} // namespace skyvane
