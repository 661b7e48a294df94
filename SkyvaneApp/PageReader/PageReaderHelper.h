#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <map>
#include <memory>

namespace skyvane {

class HiddenPage;

// The helper's protocol loop: one JSON request per line on `input`, one JSON answer per line on
// `output`, several pages open at once by id. Ends the application when its input closes or
// after `idleMs` without an open page. Lives on the GUI thread.
class PageReaderHelper : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxLineBytes = 16 * 1024 * 1024;

    PageReaderHelper(int input, int output, int idleMs, QObject* parent = nullptr);
    ~PageReaderHelper() override;

private:
    void readInput();
    void handle(const QByteArray& line);
    void open(qint64 id, const QJsonObject& request);
    void close(qint64 id);
    void send(qint64 id, const QString& kind, const QString& text = {}, bool hasText = false,
              bool tooLarge = false);
    void updateIdle();

    int m_input;
    int m_output;
    int m_idleMs;
    QSocketNotifier m_notifier;
    QByteArray m_buffer;
    QTimer m_idle;
    std::map<qint64, std::unique_ptr<HiddenPage>> m_pages;
};

} // namespace skyvane
