#include "SkyvaneApp/Desktop/PageReaderClient.h"

#include "SkyvaneApp/Desktop/BootClock.h"
#include "SkyvaneCore/http/AdapterError.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace skyvane {

namespace {

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0; // SO_NOSIGPIPE is set on the socket instead
#endif

// An idle helper is replaced this long before it would end itself, so that a request never
// reaches a helper on its way out.
constexpr double kRetireMargin = 10;
constexpr auto kExitGrace = std::chrono::seconds(5); // for a helper told to end, before it is killed
constexpr auto kSendLimit = std::chrono::seconds(5); // for a helper to take one request line
constexpr std::size_t kMaxLineBytes = 4 << 20;       // a detector result is at most 1 MiB
const char* const kHelperName = "skyvane-page-reader";

bool diagnosticsOn() {
    const char* v = std::getenv("SKYVANE_PROBE_DIAGNOSTICS");
    return v && std::string_view(v) == "1";
}

std::optional<PageEvent::Kind> kindOf(const std::string& name) {
    using K = PageEvent::Kind;
    static const std::map<std::string, K> kinds = {
        {"committed", K::committed}, {"loaded", K::loaded},     {"failed", K::failed},
        {"crashed", K::crashed},     {"value", K::scriptValue}, {"scriptFailed", K::scriptFailed}};
    auto it = kinds.find(name);
    return it == kinds.end() ? std::nullopt : std::optional(it->second);
}

} // namespace

struct PageReaderProcess {
    pid_t pid = -1;
    int fd = -1;
    std::thread reader;
    std::atomic<bool> alive{true};
    std::mutex writeMutex;

    // Signals and reaping share one lock: once reaped, the pid may name another process.
    std::mutex processMutex;
    std::condition_variable reapedChanged;
    bool reaped = false;

    ~PageReaderProcess() {
        if (fd >= 0)
            ::close(fd);
    }
    void kill() {
        std::lock_guard lock(processMutex);
        if (!reaped)
            ::kill(pid, SIGKILL);
    }
    // Reaps the helper if it has ended; with `wait`, waits for it to end.
    bool reap(bool wait) {
        std::lock_guard lock(processMutex);
        if (!reaped) {
            int status = 0;
            pid_t r;
            do
                r = ::waitpid(pid, &status, wait ? 0 : WNOHANG);
            while (r < 0 && errno == EINTR);
            reaped = r == pid || (r < 0 && errno == ECHILD);
            if (reaped)
                reapedChanged.notify_all();
        }
        return reaped;
    }
    // Waits up to `limit` for the reader to reap the helper; true when it has.
    bool waitReaped(std::chrono::steady_clock::duration limit) {
        std::unique_lock lock(processMutex);
        return reapedChanged.wait_for(lock, limit, [&] { return reaped; });
    }
};

struct ClientPageState {
    std::mutex mutex;
    std::condition_variable_any changed;
    std::deque<PageEvent> events;
    std::shared_ptr<PageReaderProcess> helper;

    void push(PageEvent e) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(e));
        changed.notify_all();
    }
};

class ClientPage : public PublicPage {
public:
    ClientPage(PageReaderClient& client, long long id, std::shared_ptr<ClientPageState> state)
        : m_client(client), m_id(id), m_state(std::move(state)) {}
    ~ClientPage() override { m_client.closePage(m_id, m_state->helper); }

    void evaluate(const std::string& script) override {
        m_client.send(m_state->helper,
                      nlohmann::json{{"id", m_id}, {"op", "evaluate"}, {"script", script}}.dump());
    }

    std::optional<PageEvent> next(double deadline, std::stop_token stop) override {
        std::unique_lock lock(m_state->mutex);
        for (;;) {
            if (!m_state->events.empty()) {
                PageEvent e = std::move(m_state->events.front());
                m_state->events.pop_front();
                return e;
            }
            const double remaining = deadline - m_client.now();
            if (stop.stop_requested() || remaining <= 0)
                return std::nullopt;
            // Waits in short slices: the deadline's clock keeps counting while the computer sleeps.
            const auto slice = std::chrono::duration<double>(std::min(remaining, 0.5));
            m_state->changed.wait_for(lock, stop, slice, [&] { return !m_state->events.empty(); });
        }
    }

private:
    PageReaderClient& m_client;
    long long m_id;
    std::shared_ptr<ClientPageState> m_state;
};

std::string PageReaderClient::defaultHelperPath() {
    QString dir;
    if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    else
        dir =
            QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    const QString beside = dir + QLatin1Char('/') + QLatin1String(kHelperName);
    if (QFileInfo(beside).isExecutable())
        return beside.toStdString();
    const QString onPath = QStandardPaths::findExecutable(QLatin1String(kHelperName));
    return (onPath.isEmpty() ? beside : onPath).toStdString();
}

PageReaderClient::PageReaderClient(std::string helperPath, double idleSeconds, Clock clock)
    : m_helperPath(std::move(helperPath)), m_idleSeconds(std::max(idleSeconds, kRetireMargin + 1)),
      m_clock(clock ? std::move(clock) : Clock(bootClockSeconds)) {}

PageReaderClient::~PageReaderClient() {
    std::lock_guard start(m_startMutex);
    std::shared_ptr<PageReaderProcess> helper;
    {
        std::lock_guard lock(m_mutex);
        helper = std::move(m_helper);
    }
    if (helper)
        retire(std::move(helper));
}

double PageReaderClient::now() const {
    return m_clock();
}

long PageReaderClient::helperPid() const {
    std::lock_guard lock(m_mutex);
    return m_helper && m_helper->alive ? static_cast<long>(m_helper->pid) : 0;
}

std::unique_ptr<PublicPage> PageReaderClient::open(const std::string& url, double requestTimeout) {
    auto state = std::make_shared<ClientPageState>();
    long long id = 0;
    bool helperGone = false;
    {
        std::lock_guard start(m_startMutex);
        state->helper = runningHelper();
        std::lock_guard lock(m_mutex);
        id = ++m_nextId;
        m_pages[id] = state;
        // The helper may have ended before the page was listed, missing helperEnded's sweep.
        helperGone = !state->helper->alive;
    }
    if (helperGone)
        state->push({PageEvent::Kind::crashed, std::nullopt, false});
    auto page = std::make_unique<ClientPage>(*this, id, state);
    send(state->helper,
         nlohmann::json{{"id", id}, {"op", "open"}, {"url", url}, {"timeout", requestTimeout}}.dump());
    return page;
}

// Called with m_startMutex held. A helper idle for long is replaced before it ends itself, so
// a request never reaches a helper on its way out.
std::shared_ptr<PageReaderProcess> PageReaderClient::runningHelper() {
    std::shared_ptr<PageReaderProcess> old;
    {
        std::lock_guard lock(m_mutex);
        if (m_helper && m_helper->alive &&
            (!m_pages.empty() || now() - m_idleSince < m_idleSeconds - kRetireMargin))
            return m_helper;
        old = std::move(m_helper);
    }
    if (old)
        retire(std::move(old));

    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        throw AdapterError::invalidResponse();
#ifdef SO_NOSIGPIPE
    const int one = 1;
    ::setsockopt(sv[0], SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sv[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, sv[1], STDOUT_FILENO);
    if (!diagnosticsOn()) // the engine's own chatter is not the app's diagnostics
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    auto helper = std::make_shared<PageReaderProcess>();
    std::string path = m_helperPath;
    std::string idleFlag(kPageReaderIdleArgument);
    std::string idle = std::to_string(static_cast<long long>(std::ceil(m_idleSeconds)));
    char* argv[] = {path.data(), idleFlag.data(), idle.data(), nullptr};
    const int rc = ::posix_spawn(&helper->pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(sv[1]);
    if (rc != 0) {
        ::close(sv[0]);
        throw AdapterError::invalidResponse();
    }
    helper->fd = sv[0];
    helper->reader = std::thread([this, raw = helper.get()] { readLoop(*raw); });
    std::lock_guard lock(m_mutex);
    m_helper = helper;
    m_idleSince = now();
    return helper;
}

// Closes the helper's input, so it ends, and waits for its reader (which reaps it); a helper
// that has not ended after a grace period is killed, so this never waits on a hung helper.
// Called without m_mutex held.
void PageReaderClient::retire(std::shared_ptr<PageReaderProcess> helper) {
    ::shutdown(helper->fd, SHUT_WR);
    if (!helper->waitReaped(kExitGrace))
        helper->kill();
    if (helper->reader.joinable())
        helper->reader.join();
}

// Never blocks for long: a helper that stops taking its input is given up and killed; its
// reader then fails its pages.
void PageReaderClient::send(const std::shared_ptr<PageReaderProcess>& helper, const std::string& line) {
    if (!helper || !helper->alive)
        return; // its pages have had their crashed event
    const std::string data = line + "\n";
    std::lock_guard lock(helper->writeMutex);
    const auto giveUpAt = std::chrono::steady_clock::now() + kSendLimit;
    std::size_t sent = 0;
    while (sent < data.size() && helper->alive) {
        const ssize_t n =
            ::send(helper->fd, data.data() + sent, data.size() - sent, kSendFlags | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(giveUpAt - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                helper->alive = false;
                helper->kill();
                return;
            }
            pollfd p{helper->fd, POLLOUT, 0};
            ::poll(&p, 1, static_cast<int>(left.count()));
            continue;
        }
        return; // the reader sees the helper go and fails its pages
    }
}

void PageReaderClient::closePage(long long id, const std::shared_ptr<PageReaderProcess>& helper) {
    {
        std::lock_guard lock(m_mutex);
        m_pages.erase(id);
        if (m_pages.empty())
            m_idleSince = now();
    }
    send(helper, nlohmann::json{{"id", id}, {"op", "close"}}.dump());
}

void PageReaderClient::deliver(PageReaderProcess& helper, const std::string& line) {
    long long id = 0;
    PageEvent event;
    try {
        const auto j = nlohmann::json::parse(line);
        id = j.at("id").get<long long>();
        const auto kind = kindOf(j.at("event").get<std::string>());
        if (!kind)
            return;
        event.kind = *kind;
        if (auto it = j.find("text"); it != j.end() && it->is_string())
            event.text = it->get<std::string>();
        if (auto it = j.find("tooLarge"); it != j.end() && it->is_boolean())
            event.tooLarge = it->get<bool>();
    } catch (const std::exception&) {
        return; // not a line of ours
    }
    std::shared_ptr<ClientPageState> state;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_pages.find(id);
        if (it == m_pages.end() || it->second->helper.get() != &helper)
            return;
        state = it->second;
    }
    state->push(std::move(event));
}

void PageReaderClient::helperEnded(PageReaderProcess& helper) {
    std::vector<std::shared_ptr<ClientPageState>> orphans;
    {
        std::lock_guard lock(m_mutex);
        helper.alive = false; // under the lock, so open() sees either this or its page in the sweep
        for (const auto& [id, state] : m_pages)
            if (state->helper.get() == &helper)
                orphans.push_back(state);
    }
    for (const auto& state : orphans)
        state->push({PageEvent::Kind::crashed, std::nullopt, false});
}

void PageReaderClient::readLoop(PageReaderProcess& helper) {
    std::string buffer;
    char chunk[65536];
    for (;;) {
        pollfd p{helper.fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 1000);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) { // quiet: make sure the helper still runs
            if (helper.reap(false))
                break;
            continue;
        }
        const ssize_t n = ::read(helper.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        buffer.append(chunk, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = buffer.find('\n')) != std::string::npos) {
            deliver(helper, buffer.substr(0, end));
            buffer.erase(0, end + 1);
        }
        if (buffer.size() > kMaxLineBytes)
            break; // a broken helper: end it below
    }
    helperEnded(helper);
    reap(helper);
}

// Waits a little for the helper to end by itself, then ends it.
void PageReaderClient::reap(PageReaderProcess& helper) {
    using namespace std::chrono_literals;
    for (int i = 0; i < 50 && !helper.reap(false); ++i)
        std::this_thread::sleep_for(100ms);
    if (!helper.reap(false)) {
        helper.kill();
        helper.reap(true);
    }
}

} // namespace skyvane
