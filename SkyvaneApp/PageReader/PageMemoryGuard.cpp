/*
 * Polls the page's render process on a repeating timer; the first reading above the limit stops
 * the timer, emits the signal and kills the process, in that order.
 */
#include "SkyvaneApp/PageReader/PageMemoryGuard.h"

#include <QByteArray>
#include <QFile>
#include <QWebEnginePage>
#include <csignal>

namespace skyvane {

PageMemoryGuard::PageMemoryGuard(QWebEnginePage& page, qint64 limitBytes, int intervalMs, QObject* parent)
    : QObject(parent), m_page(page), m_limit(limitBytes) {
    connect(&m_timer, &QTimer::timeout, this, &PageMemoryGuard::check);
    m_timer.start(intervalMs);
}

void PageMemoryGuard::check() {
    const qint64 pid = m_page.renderProcessPid();
    if (pid <= 0)
        return;
    // An unreadable size comes back as -1, below any non-negative limit, so the process is left
    // running.
    if (anonymousResidentBytes(pid) <= m_limit)
        return;
    m_timer.stop();
    emit exceeded();
    ::kill(static_cast<pid_t>(pid), SIGKILL);
}

qint64 anonymousResidentBytes(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = status.read(16 * 1024);
    const qsizetype at = text.indexOf("\nRssAnon:");
    if (at < 0)
        return -1;
    const qsizetype end = text.indexOf('\n', at + 1);
    // The 9 skips the newline and the label: "\nRssAnon:\t 2048 kB" yields 2048, returned as
    // 2097152 bytes.
    const QByteArray field = text.mid(at + 9, end < 0 ? -1 : end - at - 9).trimmed(); // "123456 kB"
    bool ok = false;
    const qint64 kib = field.left(field.indexOf(' ')).toLongLong(&ok);
    return ok ? kib * 1024 : -1;
}

} // namespace skyvane
