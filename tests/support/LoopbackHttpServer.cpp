/*
 * Serves real HTTP clients from one accept thread and one thread per connection. acceptLoop()
 * lists each new socket and starts serve() on it, which reads a request, records it, asks the
 * handler and writes the reply, and repeats this while the connection stays open. m_mutex guards
 * the recorded requests, the socket and thread lists and the count. The destructor ends the accept
 * thread first and the connection threads after it, so none of them outlives the object.
 */
#include "tests/support/LoopbackHttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace skyvane::test {

namespace {

// A status not listed still gets a complete status line: 503 is sent as "HTTP/1.1 503 Status".
std::string reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// One send may take only part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a client that has gone away into an error return; the signal would otherwise end the test
// program. After an error the rest is dropped.
void sendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer(Handler handler, Connections connections)
    : m_handler(std::move(handler)), m_keep(connections) {
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which is read back below once the socket is
    // bound.
    addr.sin_port = 0;
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listenFd, 64) != 0)
        throw std::runtime_error("loopback server: cannot listen");
    socklen_t len = sizeof addr;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // Started last, when the socket listens and the port is known. A client that connects earlier
    // waits in the listen queue.
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // Set before the sockets are shut down, so a thread woken by the shutdown finds the flag and
    // leaves its loop.
    m_stopping = true;
    ::shutdown(m_listenFd, SHUT_RDWR);
    // From here on no connection can be added, so the lists used below are complete.
    m_acceptThread.join();
    ::close(m_listenFd);
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(m_mutex);
        // Shutting down wakes a thread blocked in recv but leaves the descriptor open; serve()
        // closes it.
        for (int fd : m_openFds)
            ::shutdown(fd, SHUT_RDWR);
        // The threads are joined outside the lock, because serve() takes the same mutex as its
        // last step and a join under the lock would never end.
        connections.swap(m_connections);
    }
    for (auto& t : connections)
        t.join();
}

std::string LoopbackHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

int LoopbackHttpServer::connectionsAccepted() const {
    std::lock_guard lock(m_mutex);
    return m_accepted;
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void LoopbackHttpServer::acceptLoop() {
    while (!m_stopping) {
        // The 100 ms limit brings the loop back to m_stopping even when no client connects.
        pollfd p{m_listenFd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(m_mutex);
        ++m_accepted;
        // Listed before its thread starts, since serve() takes it off the list when it ends. The
        // finished thread itself stays in m_connections until the destructor joins it.
        m_openFds.push_back(fd);
        m_connections.emplace_back([this, fd] { serve(fd); });
    }
}

void LoopbackHttpServer::serve(int fd) {
    // Lives across requests: a read may bring in the start of the next request, which must be kept
    // for the next round.
    std::string data;
    char buf[8192];
    for (bool more = true; more && !m_stopping;) {
        size_t headerEnd = data.find("\r\n\r\n");
        while (headerEnd == std::string::npos) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            data.append(buf, static_cast<size_t>(n));
            headerEnd = data.find("\r\n\r\n");
        }
        // The client closed or the read failed before the header was complete, so nothing is
        // recorded.
        if (headerEnd == std::string::npos)
            break;
        Request req;
        const std::string head = data.substr(0, headerEnd);
        size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters
        // from position 4, "/a?b=1".
        const size_t sp1 = first.find(' ');
        const size_t sp2 = first.find(' ', sp1 + 1);
        req.method = first.substr(0, sp1);
        req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
        size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
            size_t end = head.find("\r\n", pos);
            if (end == std::string::npos)
                end = head.size();
            const std::string line = head.substr(pos, end - pos);
            const size_t colon = line.find(':');
            if (colon != std::string::npos) {
                // Lower-casing makes the content-length lookup below work however the client
                // spells it. A repeated header keeps its last value.
                std::string name = line.substr(0, colon);
                for (char& c : name)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                std::string value = line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ')
                    value.erase(0, 1);
                req.headers[name] = value;
            }
            pos = end + 2;
        }
        // Without a Content-Length the body counts as empty.
        size_t length = 0;
        if (auto it = req.headers.find("content-length"); it != req.headers.end())
            length = std::stoul(it->second);
        data.erase(0, headerEnd + 4);
        // Part of the body may have come with the header: with a length of 10 and 4 bytes here,
        // reading goes on until the other 6 arrive or the client stops.
        while (data.size() < length) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            data.append(buf, static_cast<size_t>(n));
        }
        req.body = data.substr(0, length);
        data.erase(0, std::min(length, data.size()));
        {
            std::lock_guard lock(m_mutex);
            // Recorded before the handler runs, so a test can see a request whose reply is still
            // held back.
            m_requests.push_back(req);
        }
        // Called without the lock, so a slow handler delays only its own connection. Handlers can
        // therefore run on several threads at once.
        Response resp = m_handler(req);
        // Waits in steps of 10 ms so that shutting down cuts a long delay short; a delay of 25
        // takes three steps.
        for (int waited = 0; waited < resp.delayMs && !m_stopping; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (m_stopping)
            break;
        std::string out =
            "HTTP/1.1 " + std::to_string(resp.status) + " " + reasonPhrase(resp.status) + "\r\n";
        bool hasLength = false;
        for (const auto& [name, value] : resp.headers) {
            out += name + ": " + value + "\r\n";
            // A handler that frames the body itself (its own length, or chunked) gets no second length.
            if (strcasecmp(name.c_str(), "Content-Length") == 0 ||
                strcasecmp(name.c_str(), "Transfer-Encoding") == 0)
                hasLength = true;
        }
        if (!hasLength)
            out += "Content-Length: " + std::to_string(resp.body.size()) + "\r\n";
        more = m_keep == Connections::keepOpen && !resp.dropConnection;
        out += m_keep == Connections::keepOpen ? "\r\n" : "Connection: close\r\n\r\n";
        // A reply to HEAD announces the body's length but carries no body; on a kept connection
        // the client would take those bytes for the next reply.
        if (req.method != "HEAD")
            out += resp.body;
        sendAll(fd, out);
    }
    // Unlisting and closing happen under one lock, so the destructor cannot shut down a number
    // that was already closed and given to another descriptor.
    std::lock_guard lock(m_mutex);
    std::erase(m_openFds, fd);
    ::close(fd);
}

} // namespace skyvane::test
