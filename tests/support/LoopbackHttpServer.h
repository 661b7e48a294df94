#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace skyvane::test {

// A small HTTP/1.1 server on 127.0.0.1 and a free port, one thread per connection, for tests
// of real clients. The handler answers each request; every request is recorded. Each connection
// carries one request unless the server keeps connections open, as most servers do.
class LoopbackHttpServer {
public:
    struct Request {
        std::string method;
        std::string target;                         // path and query as sent
        std::map<std::string, std::string> headers; // names lower-cased
        std::string body;
    };
    struct Response {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        int delayMs = 0;             // wait before answering (a slow server)
        bool dropConnection = false; // close once answered without saying so, as an idle timeout does
    };
    using Handler = std::function<Response(const Request&)>;

    enum class Connections { closeAfterEachReply, keepOpen };

    explicit LoopbackHttpServer(Handler handler, Connections connections = Connections::closeAfterEachReply);
    ~LoopbackHttpServer();

    int port() const { return m_port; }
    std::string url(const std::string& path = "/") const;
    std::vector<Request> requests() const;
    int connectionsAccepted() const;

private:
    void acceptLoop();
    void serve(int fd);

    Handler m_handler;
    Connections m_keep;
    int m_listenFd = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;
    mutable std::mutex m_mutex;
    std::vector<Request> m_requests;
    std::vector<std::thread> m_connections;
    std::vector<int> m_openFds;
    int m_accepted = 0;
};

} // namespace skyvane::test
