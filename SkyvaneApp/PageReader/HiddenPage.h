#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <memory>

class QWebEngineProfile;
class QWebEngineView;

namespace skyvane {

class PageMemoryGuard;

// One page read's page: a fresh off-the-record profile and a page on it, laid out in a 1000×800
// view that is never put on a screen. Its own document stays on the site it was opened on (the
// host without "www.", and its subdomains); it refuses navigations outside http and https,
// permissions, pop-ups, downloads and bad certificates, keeps the page's console to itself, and ends
// a page whose process outgrows its memory bound. Lives on the GUI thread.
class HiddenPage : public QObject {
    Q_OBJECT
public:
    HiddenPage(const QUrl& url, int requestTimeoutMs, QObject* parent = nullptr);
    ~HiddenPage() override;

    // The site a page's own document stays on: its host without a leading "www." (www.whatnot.com
    // keeps a read on whatnot.com and its subdomains).
    static QString siteOf(const QUrl& url);

    // Runs the detector in the main frame; the answer comes as scriptValue or scriptFailed.
    void evaluate(const QString& script);

signals:
    // kind: "committed", "loaded", "failed", "crashed", "value", "scriptFailed".
    void pageEvent(const QString& kind, const QString& text, bool hasText, bool tooLarge);

private:
    void onLoading(int status, int errorDomain, const QString& error, bool errorPage);
    void emitOnce(bool& sent, const QString& kind);

    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<QWebEnginePage> m_page;
    std::unique_ptr<QWebEngineView> m_view; // gives the page its size and a visible state
    std::unique_ptr<PageMemoryGuard> m_memory;
    QString m_site;
    QTimer m_requestTimer;
    bool m_committed = false;
    bool m_crashed = false;
    bool m_timedOut = false; // the first request took too long; its own end is not passed on
};

} // namespace skyvane
