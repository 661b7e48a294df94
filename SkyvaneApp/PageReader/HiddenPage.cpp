#include "SkyvaneApp/PageReader/HiddenPage.h"

#include "SkyvaneApp/PageReader/PageMemoryGuard.h"

#include <QAuthenticator>
#include <QGuiApplication>
#include <QPointer>
#include <QWebEngineCertificateError>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace skyvane {

namespace {

constexpr qsizetype kMaxResultBytes = 1024 * 1024;
constexpr int kViewWidth = 1000;
constexpr int kViewHeight = 800;
// Must match the key spelled out in the script wrapper in evaluate(), or a thrown error would pass
// for an ordinary object.
const QString kErrorKey = QStringLiteral("skyvane.detectorError");

// A URL without a scheme, such as an empty one, counts as not web.
bool isWebScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// On the site itself or below it.
bool onSite(const QUrl& url, const QString& site) {
    if (!isWebScheme(url) || site.isEmpty())
        return false;
    const QString host = url.host().toLower();
    return host == site || host.endsWith(QLatin1Char('.') + site);
}

// The page itself: refuses what a hidden reader must never do.
class GuardedPage : public QWebEnginePage {
public:
    GuardedPage(QWebEngineProfile* profile, QString site)
        : QWebEnginePage(profile), m_site(std::move(site)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        // The page's own document never leaves its platform's site; frames may show other hosts.
        if (isMainFrame)
            return onSite(url, m_site);
        if (isWebScheme(url))
            return true;
        const QString scheme = url.scheme().toLower();
        // Frames may hold engine-internal documents; nothing else is ever handed anywhere.
        return scheme == QLatin1String("about") || scheme == QLatin1String("data") ||
               scheme == QLatin1String("blob");
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }

private:
    QString m_site;
};

// Applied before load(), so the first document already runs under these settings.
void configure(QWebEngineSettings* s) {
    s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    // Otherwise a page could learn the machine's local network addresses through WebRTC.
    s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    // A failed navigation ends the read; no engine error page is committed for a detector to read.
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
}

// Requests are answered with a refusal at once, since nobody is there to see a prompt.
void refuseEverything(QWebEngineProfile* profile, QWebEnginePage* page) {
    // The profile sends this signal, but page is the context object, so the connection ends with
    // the page while the profile lives on.
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, page,
                     [](QWebEngineDownloadRequest* download) { download->cancel(); });
    QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                     [page](const QUrl& origin, QWebEnginePage::Feature feature) {
                         page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                     });
    QObject::connect(page, &QWebEnginePage::certificateError, page,
                     [](QWebEngineCertificateError error) { error.rejectCertificate(); });
    QObject::connect(page, &QWebEnginePage::fileSystemAccessRequested, page,
                     [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    QObject::connect(page, &QWebEnginePage::registerProtocolHandlerRequested, page,
                     [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    QObject::connect(page, &QWebEnginePage::selectClientCertificate, page,
                     [](QWebEngineClientCertificateSelection selection) { selection.selectNone(); });
    // Assigning a null QAuthenticator is Qt's way to cancel the login.
    QObject::connect(page, &QWebEnginePage::authenticationRequired, page,
                     [](const QUrl&, QAuthenticator* auth) { *auth = QAuthenticator(); });
    QObject::connect(page, &QWebEnginePage::proxyAuthenticationRequired, page,
                     [](const QUrl&, QAuthenticator* auth, const QString&) { *auth = QAuthenticator(); });
}

} // namespace

QString HiddenPage::siteOf(const QUrl& url) {
    const QString host = url.host().toLower();
    if (host.startsWith(QLatin1String("www.")) && host.count(QLatin1Char('.')) >= 2)
        return host.mid(4);
    return host;
}

HiddenPage::HiddenPage(const QUrl& url, int requestTimeoutMs, QObject* parent)
    : QObject(parent), m_profile(std::make_unique<QWebEngineProfile>()) {
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setSpellCheckEnabled(false);
    m_site = siteOf(url);
    m_page = std::make_unique<GuardedPage>(m_profile.get(), m_site);
    configure(m_page->settings());
    refuseEverything(m_profile.get(), m_page.get());

    m_view = std::make_unique<QWebEngineView>();
    m_view->setAttribute(Qt::WA_DontShowOnScreen);
    m_view->setPage(m_page.get());
    m_view->resize(kViewWidth, kViewHeight);
    // Laid out like a shown page, but only where no screen exists to show it on.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        m_view->show();

    connect(m_page.get(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        // A page's attempt to hand a link to another program, or once shown to leave its site, is
        // refused, not a failure of the read.
        if (!isWebScheme(info.url()) || (m_committed && !onSite(info.url(), m_site)))
            return;
        onLoading(info.status(), info.errorDomain(), info.errorString(), info.isErrorPage());
    });
    // The engine names a document's title (its URL at first) once the document has committed.
    connect(m_page.get(), &QWebEnginePage::titleChanged, this, [this] {
        if (!isWebScheme(m_page->url()))
            return; // an engine-internal document, not the page
        m_requestTimer.stop();
        emitOnce(m_committed, QStringLiteral("committed"));
    });
    connect(m_page.get(), &QWebEnginePage::renderProcessTerminated, this,
            [this] { emitOnce(m_crashed, QStringLiteral("crashed")); });
    m_memory = std::make_unique<PageMemoryGuard>(*m_page);
    connect(m_memory.get(), &PageMemoryGuard::exceeded, this, [this] {
        if (m_crashed)
            return;
        m_crashed = true; // the kill that follows is this failure, not a crash of its own
        emit pageEvent(QStringLiteral("failed"), QStringLiteral("the page used more memory than a read may"),
                       true, false);
    });
    m_requestTimer.setSingleShot(true);
    connect(&m_requestTimer, &QTimer::timeout, this, [this] {
        if (m_committed)
            return;
        m_timedOut = true;
        m_page->triggerAction(QWebEnginePage::Stop);
        emit pageEvent(QStringLiteral("failed"), QStringLiteral("net::ERR_TIMED_OUT"), true, false);
    });
    m_requestTimer.start(requestTimeoutMs);
    m_page->load(url);
}

HiddenPage::~HiddenPage() {
    m_memory.reset();
    disconnect(m_page.get(), nullptr, this, nullptr);
    m_page->triggerAction(QWebEnginePage::Stop);
    m_view.reset(); // the view, then the page, then its profile
    m_page.reset();
}

void HiddenPage::emitOnce(bool& sent, const QString& kind) {
    if (sent)
        return;
    // Set before the signal, so a slot that leads back here finds it already set.
    sent = true;
    emit pageEvent(kind, {}, false, false);
}

// Every navigation's end is passed on; the read decides which ones count.
void HiddenPage::onLoading(int status, int errorDomain, const QString& error, bool errorPage) {
    if (m_timedOut || status == QWebEngineLoadingInfo::LoadStartedStatus)
        return;
    // A 404 is reported as a failed load in this domain and can count as loaded; a refused
    // connection has another domain and ends in "failed".
    const bool httpStatus = errorDomain == QWebEngineLoadingInfo::HttpStatusCodeDomain;
    if (!errorPage && (status == QWebEngineLoadingInfo::LoadSucceededStatus ||
                       (status == QWebEngineLoadingInfo::LoadFailedStatus && httpStatus))) {
        // An HTTP error status still delivers a page for the detector to read.
        m_requestTimer.stop();
        // Makes up for a document without an earlier title change, so "loaded" does not come
        // without "committed" before it.
        emitOnce(m_committed, QStringLiteral("committed"));
        emit pageEvent(QStringLiteral("loaded"), {}, false, false);
    } else {
        // The engine may give no text; the receiver still gets a reason.
        const QString text = !error.isEmpty() ? error
                             : errorPage      ? QStringLiteral("the page could not be loaded")
                                              : QStringLiteral("the load was stopped");
        emit pageEvent(QStringLiteral("failed"), text, true, false);
    }
}

void HiddenPage::evaluate(const QString& script) {
    // A try statement's completion is its block's, so the detector's own value comes back
    // unchanged; an exception comes back as a marked object.
    const QString wrapped =
        QStringLiteral("try {\n") + script +
        QStringLiteral("\n} catch (e) { ({\"skyvane.detectorError\": String((e && e.message) || e)}) }");
    QPointer<HiddenPage> self(this);
    m_page->runJavaScript(wrapped, QWebEngineScript::ApplicationWorld, [self](const QVariant& value) {
        if (!self)
            return;
        if (value.typeId() == QMetaType::QVariantMap && value.toMap().contains(kErrorKey)) {
            emit self->pageEvent(QStringLiteral("scriptFailed"), value.toMap().value(kErrorKey).toString(),
                                 true, false);
        } else if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString();
            const bool tooLarge = text.size() > kMaxResultBytes || text.toUtf8().size() > kMaxResultBytes;
            emit self->pageEvent(QStringLiteral("value"), tooLarge ? QString() : text, !tooLarge, tooLarge);
        } else {
            emit self->pageEvent(QStringLiteral("value"), {}, false, false);
        }
    });
}

} // namespace skyvane
