#pragma once

#include "SkyvaneApp/PageReader/PageReaderIdle.h"
#include "SkyvaneCore/pages/PublicPage.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace skyvane {

struct PageReaderProcess;
struct ClientPageState;

// The app's side of skyvane-page-reader: starts the helper when a page is first opened, starts a
// new one after it crashed or ended itself, and carries each page's requests and events by id.
// A crash fails the pages then open with a `crashed` event. Usable from any thread at once.
//
// The helper is kept between page checks: it ends itself only after `idleSeconds` without an open
// page, longer than the 120-second cadence of the platforms read through it, so a web engine is
// started once while checks keep coming rather than for every check (see bench/page-reader).
class PageReaderClient : public PageHost {
public:
    // The helper next to the running executable, else the one on PATH.
    static std::string defaultHelperPath();

    using Clock = std::function<double()>;

    // `clock` is the host's clock (now()); it decides when an idle helper is replaced.
    explicit PageReaderClient(std::string helperPath = defaultHelperPath(),
                              double idleSeconds = kPageReaderIdleSeconds, Clock clock = {});
    ~PageReaderClient() override; // closes the helper's input and waits for it to end

    PageReaderClient(const PageReaderClient&) = delete;
    PageReaderClient& operator=(const PageReaderClient&) = delete;

    double now() const override;
    std::unique_ptr<PublicPage> open(const std::string& url, double requestTimeout) override;

    // The running helper's process ID, or 0 (for tests and measurements).
    long helperPid() const;

private:
    friend class ClientPage;
    std::shared_ptr<PageReaderProcess> runningHelper();
    void send(const std::shared_ptr<PageReaderProcess>& helper, const std::string& line);
    void closePage(long long id, const std::shared_ptr<PageReaderProcess>& helper);
    void deliver(PageReaderProcess& helper, const std::string& line);
    void helperEnded(PageReaderProcess& helper);
    void readLoop(PageReaderProcess& helper);
    static void reap(PageReaderProcess& helper);
    void retire(std::shared_ptr<PageReaderProcess> helper);

    const std::string m_helperPath;
    const double m_idleSeconds;
    const Clock m_clock;
    std::mutex m_startMutex; // one start or retirement at a time
    mutable std::mutex m_mutex;
    std::shared_ptr<PageReaderProcess> m_helper;
    std::map<long long, std::shared_ptr<ClientPageState>> m_pages;
    long long m_nextId = 0;
    double m_idleSince = 0;
};

} // namespace skyvane
