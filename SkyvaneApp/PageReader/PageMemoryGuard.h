#pragma once

#include <QObject>
#include <QTimer>

class QWebEnginePage;

namespace skyvane {

// Watches the memory of a page's content process and ends that process once its anonymous
// resident memory passes `limitBytes`, so a page that allocates without end costs one read, not
// the computer's memory. Each page of the helper has a profile of its own and so a process of its
// own. Reads /proc; where there is none it watches nothing. Lives on the GUI thread.
class PageMemoryGuard : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kLimitBytes = 768LL * 1024 * 1024;
    static constexpr int kIntervalMs = 200;

    explicit PageMemoryGuard(QWebEnginePage& page, qint64 limitBytes = kLimitBytes,
                             int intervalMs = kIntervalMs, QObject* parent = nullptr);

signals:
    // Sent once, just before the process is killed.
    void exceeded();

private:
    void check();

    QWebEnginePage& m_page;
    qint64 m_limit;
    QTimer m_timer;
};

// The anonymous resident memory of a process in bytes, or -1 when it cannot be read.
qint64 anonymousResidentBytes(qint64 pid);

} // namespace skyvane
