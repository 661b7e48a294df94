/*
 * Turns newline-ended JSON requests from one descriptor into actions on a map of hidden pages, and
 * writes each page's events to another descriptor under that page's id. Input collects in a buffer
 * until a line is complete, then goes to the open, evaluate or close branch. Opening and closing
 * also stop or restart the idle timer, whose timeout quits the application.
 */
#include "SkyvaneApp/PageReader/PageReaderHelper.h"

#include "SkyvaneApp/PageReader/HiddenPage.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QUrl>
#include <cerrno>
#include <unistd.h>

namespace skyvane {

PageReaderHelper::PageReaderHelper(int input, int output, int idleMs, QObject* parent)
    : QObject(parent), m_input(input), m_output(output), m_idleMs(idleMs),
      m_notifier(input, QSocketNotifier::Read) {
    connect(&m_notifier, &QSocketNotifier::activated, this, &PageReaderHelper::readInput);
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, qApp, &QCoreApplication::quit);
    updateIdle();
}

// Destroys the pages while the other members still exist, since their event handlers capture this
// helper.
PageReaderHelper::~PageReaderHelper() {
    m_pages.clear();
}

void PageReaderHelper::readInput() {
    char buf[65536];
    const ssize_t n = ::read(m_input, buf, sizeof buf);
    // Nothing was consumed, so the notifier fires again once there is input to read.
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n <= 0) { // the app closed its end, or went away
        m_notifier.setEnabled(false);
        QCoreApplication::quit();
        return;
    }
    m_buffer.append(buf, n);
    qsizetype end;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        handle(line);
    }
    // Whole lines were taken out above, so this measures only an unfinished tail.
    if (m_buffer.size() > kMaxLineBytes) { // not our client: stop listening
        m_notifier.setEnabled(false);
        QCoreApplication::exit(2);
    }
}

void PageReaderHelper::handle(const QByteArray& line) {
    const QJsonObject request = QJsonDocument::fromJson(line).object();
    const qint64 id = request.value(QStringLiteral("id")).toInteger(-1);
    const QString op = request.value(QStringLiteral("op")).toString();
    // Malformed JSON becomes an empty object and a missing id becomes -1, so both end here,
    // unanswered because there is no id to answer under.
    if (id < 0)
        return;
    if (op == QLatin1String("open")) {
        open(id, request);
    } else if (op == QLatin1String("evaluate")) {
        if (auto it = m_pages.find(id); it != m_pages.end())
            it->second->evaluate(request.value(QStringLiteral("script")).toString());
        else
            send(id, QStringLiteral("failed"), QStringLiteral("no such page"), true);
    } else if (op == QLatin1String("close")) {
        close(id);
    }
}

void PageReaderHelper::open(qint64 id, const QJsonObject& request) {
    const QUrl url(request.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        m_pages.count(id)) {
        send(id, QStringLiteral("failed"), QStringLiteral("refused URL"), true);
        return;
    }
    // Seconds, clamped before the conversion to milliseconds: 0.2 gives 1000, 90 gives 60000, and
    // a missing value gives 15000.
    const double timeout = request.value(QStringLiteral("timeout")).toDouble(15);
    auto page = std::make_unique<HiddenPage>(url, static_cast<int>(std::clamp(timeout, 1.0, 60.0) * 1000));
    connect(page.get(), &HiddenPage::pageEvent, this,
            [this, id](const QString& kind, const QString& text, bool hasText, bool tooLarge) {
                send(id, kind, text, hasText, tooLarge);
            });
    m_pages.emplace(id, std::move(page));
    updateIdle();
}

void PageReaderHelper::close(qint64 id) {
    // Erasing an unknown id does nothing, yet the idle countdown below still starts over when no
    // page is open.
    m_pages.erase(id);
    updateIdle();
}

void PageReaderHelper::send(qint64 id, const QString& kind, const QString& text, bool hasText,
                            bool tooLarge) {
    QJsonObject answer{{QStringLiteral("id"), id}, {QStringLiteral("event"), kind}};
    if (hasText)
        answer.insert(QStringLiteral("text"), text);
    if (tooLarge)
        answer.insert(QStringLiteral("tooLarge"), true);
    QByteArray line = QJsonDocument(answer).toJson(QJsonDocument::Compact);
    line.append('\n');
    qsizetype sent = 0;
    // One write may take only part of the line; the loop continues from the first unsent byte so
    // that answers stay whole and in order.
    while (sent < line.size()) {
        const ssize_t n = ::write(m_output, line.constData() + sent, static_cast<size_t>(line.size() - sent));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) { // the app is gone
            QCoreApplication::quit();
            return;
        }
        sent += n;
    }
}

void PageReaderHelper::updateIdle() {
    if (m_pages.empty())
        m_idle.start(m_idleMs);
    else
        m_idle.stop();
}

} // namespace skyvane
