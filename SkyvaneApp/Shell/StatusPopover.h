#pragma once

#include <QFrame>
#include <QRect>

namespace skyvane {

// The tray's popover: a frameless popup window around one content widget. Qt closes it on clicks
// outside it (in this application or, through the pointer grab, elsewhere) and lets the click on;
// Escape closes it wherever focus is inside it, and the key goes no further. GUI thread.
class StatusPopover : public QFrame {
    Q_OBJECT
public:
    explicit StatusPopover(QWidget* content);
    ~StatusPopover() override;

    // Shows it next to `anchor` (global coordinates) on the anchor's screen and gives it focus.
    void showAt(const QRect& anchor);
    QWidget* content() const { return m_content; }

signals:
    // `fromOutside`: not closed by Escape, so Qt closed it for a click outside (or it was closed()).
    void hidden(bool fromOutside);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* m_content;
    bool m_closingOnKey = false;
};

} // namespace skyvane
