/*
 * Runs CurlTransport::send over real loopback sockets. A test gives a LoopbackHttpServer a handler
 * that builds the reply, sends a request started with get(), then checks the HTTPReply, the error,
 * or the requests the server recorded. Failures come in two families: TransportError for timeouts,
 * cancellation and refused connections, which transportFailure() reduces to a kind, and
 * AdapterError for oversized bodies and malformed headers. The timing tests delay the reply well
 * past their time bound, so a send that simply waits for the reply cannot pass.
 */
#include "SkyvaneCore/http/CurlTransport.h"

#include "SkyvaneCore/http/AdapterError.h"
#include "SkyvaneCore/http/TransportError.h"
#include "tests/support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace skyvane;
using skyvane::test::LoopbackHttpServer;
using Clock = std::chrono::steady_clock;

namespace {

// Leaves all but the URL at its default. Tests rely on the default method being GET and then
// override single fields.
HTTPRequest get(const std::string& url) {
    HTTPRequest r;
    r.url = url;
    return r;
}

// Sends with a fresh transport and returns the kind of the TransportError. A send that succeeds
// records a test failure first, so the fallback value cannot let a caller that expects
// Kind::failed pass by accident. An AdapterError is not caught here and leaves the function.
TransportError::Kind transportFailure(const HTTPRequest& request, std::stop_token stop = {}) {
    try {
        CurlTransport().send(request, stop);
    } catch (const TransportError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no transport error for " << request.url;
    return TransportError::Kind::failed;
}

// Steady clock readings do not move with changes to the system time, so the bounds below hold even
// if the wall clock is adjusted.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A port on loopback that nothing listens on.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero initialisation leaves port 0, which asks the kernel to pick a free port; getsockname
    // below reads the choice back. The socket is bound but never listens, and it is closed before
    // the port is returned.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Encodes body in HTTP chunked form: each piece follows its length in hex, and a zero-length chunk
// ends the whole. 1000 bytes in pieces of 300 give the sizes 12c, 12c, 12c and 64. An empty body
// gives just the terminator. chunk must not be 0, or pos would never advance.
std::string chunked(const std::string& body, size_t chunk) {
    std::string out;
    char size[32];
    for (size_t pos = 0; pos < body.size(); pos += chunk) {
        // substr stops at the end of the body, so the last piece can be shorter; the size line
        // must therefore use part.size(), not chunk.
        const std::string part = body.substr(pos, chunk);
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        out += size + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

} // namespace

TEST(CurlTransport, ReturnsStatusBodyAndLowerCasedHeadersWhateverTheStatus) {
    for (int status : {200, 204, 404, 500}) {
        LoopbackHttpServer server([&](const auto&) {
            LoopbackHttpServer::Response r;
            r.status = status;
            r.headers = {{"X-Custom-Header", "Some Value"}, {"RateLimit-Reset", "1700000000"}};
            // A 204 reply carries no body in HTTP, so that status is paired with an empty one.
            r.body = status == 204 ? "" : "body of " + std::to_string(status);
            return r;
        });
        const HTTPReply reply = CurlTransport().send(get(server.url("/path?q=1")));
        EXPECT_EQ(reply.status, status);
        EXPECT_EQ(reply.data, status == 204 ? "" : "body of " + std::to_string(status));
        EXPECT_EQ(reply.headers.at("x-custom-header"), "Some Value");
        EXPECT_EQ(reply.headers.at("ratelimit-reset"), "1700000000");
        // Lookup is case-sensitive: the name is stored in lower case instead of, not in addition
        // to, the spelling that was sent.
        EXPECT_FALSE(reply.headers.contains("X-Custom-Header"));
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0].method, "GET");
        EXPECT_EQ(server.requests()[0].target, "/path?q=1");
    }
}

TEST(CurlTransport, SendsPostBodyAndRequestHeaders) {
    LoopbackHttpServer server([](const auto&) { return LoopbackHttpServer::Response{}; });
    HTTPRequest request = get(server.url("/token"));
    request.method = "POST";
    // Already form-encoded. The byte-for-byte comparison below would catch a transport that
    // encoded %20 a second time.
    request.body = "client_id=abc&grant_type=device%20code";
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                       {"Authorization", "Bearer t0k"}};
    EXPECT_EQ(CurlTransport().send(request).status, 200);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& seen = requests[0];
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, request.body);
    EXPECT_EQ(seen.headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen.headers.at("authorization"), "Bearer t0k");
}

TEST(CurlTransport, FollowsRedirectsAndKeepsOnlyTheFinalHeaders) {
    LoopbackHttpServer server([](const LoopbackHttpServer::Request& req) {
        LoopbackHttpServer::Response r;
        if (req.target == "/start") {
            r.status = 302;
            r.headers = {{"Location", "/final"}, {"X-Hop", "first"}};
        } else {
            r.headers = {{"X-Final", "yes"}};
            r.body = "arrived";
        }
        return r;
    });
    const HTTPReply reply = CurlTransport().send(get(server.url("/start")));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.data, "arrived");
    EXPECT_EQ(reply.headers.at("x-final"), "yes");
    // Both names were sent only with the 302, so finding either one would mean that headers of the
    // first hop were merged into the final reply.
    EXPECT_FALSE(reply.headers.contains("x-hop"));
    EXPECT_FALSE(reply.headers.contains("location"));
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].target, "/final");
}

TEST(CurlTransport, TotalTimeoutIsATransportError) {
    LoopbackHttpServer server([](const auto&) {
        LoopbackHttpServer::Response r;
        r.delayMs = 5000;
        return r;
    });
    HTTPRequest request = get(server.url());
    // The limit is 0.3 s, the reply comes after 5 s and the bound below is 3 s. Ignoring the limit
    // would miss the bound, while a slow machine still has room.
    request.timeout = 0.3;
    const auto start = Clock::now();
    EXPECT_EQ(transportFailure(request), TransportError::Kind::timedOut);
    EXPECT_LT(secondsSince(start), 3.0);
}

TEST(CurlTransport, StopRequestCancelsAPendingReplyPromptly) {
    LoopbackHttpServer server([](const auto&) {
        LoopbackHttpServer::Response r;
        r.delayMs = 10000;
        return r;
    });
    std::stop_source stop;
    // Requests the stop after 200 ms, while the reply is not due for 10 s. Being declared after
    // stop, this thread is joined before stop is destroyed, so its reference stays valid.
    std::jthread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.request_stop();
    });
    const auto start = Clock::now();
    EXPECT_EQ(transportFailure(get(server.url()), stop.get_token()), TransportError::Kind::cancelled);
    EXPECT_LT(secondsSince(start), 3.0);

    // Already stopped: nothing is sent.
    LoopbackHttpServer idle([](const auto&) { return LoopbackHttpServer::Response{}; });
    // A stop source cannot be reset, so the token taken here still reports the earlier request.
    EXPECT_EQ(transportFailure(get(idle.url()), stop.get_token()), TransportError::Kind::cancelled);
    EXPECT_TRUE(idle.requests().empty());
}

TEST(CurlTransport, BodyOverTheCapIsAnInvalidResponse) {
    // One row of the cap test. A streamed body announces no length, so checking Content-Length
    // alone would let the streamed row over the cap through.
    struct Case {
        const char* name;
        size_t size;
        bool announced; // Content-Length, else chunked
        bool accepted;
    };
    const Case cases[] = {
        {"announced, over", 5000, true, false},
        {"streamed, over", 5000, false, false},
        {"announced, exactly the cap", 1000, true, true},
        {"streamed, exactly the cap", 1000, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the server so that it outlives the handler, which captures it by
        // reference.
        const std::string body(c.size, 'x');
        LoopbackHttpServer server([&](const auto&) {
            LoopbackHttpServer::Response r;
            if (c.announced) {
                r.body = body;
            } else {
                r.headers = {{"Transfer-Encoding", "chunked"}};
                // Framing makes the 1000-byte body 1032 bytes on the wire, yet that row must be
                // accepted: the cap counts decoded bytes and is inclusive.
                r.body = chunked(body, 300);
            }
            return r;
        });
        HTTPRequest request = get(server.url());
        request.maxBodyBytes = 1000;
        if (c.accepted) {
            EXPECT_EQ(CurlTransport().send(request).data, body);
            continue;
        }
        try {
            CurlTransport().send(request);
            ADD_FAILURE() << "accepted";
        } catch (const AdapterError& e) {
            EXPECT_EQ(e.kind(), AdapterError::Kind::invalidResponse);
        }
    }
}

// A pass sends one request after another to the same host: they share one connection, from each
// thread its own, and a connection the server dropped while idle is replaced without an error.
TEST(CurlTransport, RequestsInTurnShareAConnectionAndADroppedOneIsReplaced) {
    LoopbackHttpServer server(
        [&](const LoopbackHttpServer::Request& r) {
            // Echoes the path as the body, so a reply handed to the wrong path shows as a
            // mismatch. Only /last asks the server to drop its connection.
            LoopbackHttpServer::Response response{200, {}, r.target};
            response.dropConnection = r.target == "/last";
            return response;
        },
        LoopbackHttpServer::Connections::keepOpen);
    const CurlTransport transport;
    for (const char* path : {"/1", "/2", "/3"})
        EXPECT_EQ(transport.send(get(server.url(path))).data, path);
    EXPECT_EQ(server.connectionsAccepted(), 1);

    std::vector<std::thread> threads;
    // Atomic because three threads add to it. It is read only after they have all been joined.
    std::atomic<int> failures = 0;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i)
                if (transport.send(get(server.url("/t"))).data != "/t")
                    ++failures;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    // One connection from the main thread plus one for each of the three workers, whose 15
    // requests therefore open only 3.
    EXPECT_EQ(server.connectionsAccepted(), 4);

    EXPECT_EQ(transport.send(get(server.url("/last"))).data, "/last");
    EXPECT_EQ(transport.send(get(server.url("/after"))).data, "/after");
    // /last still travels on the main thread's first connection, which the server then drops.
    // /after needs a new one, the fifth, and the caller sees only a normal reply.
    EXPECT_EQ(server.connectionsAccepted(), 5);
}

TEST(CurlTransport, RefusedConnectionFails) {
    EXPECT_EQ(transportFailure(get("http://127.0.0.1:" + std::to_string(closedPort()) + "/")),
              TransportError::Kind::failed);
}

TEST(CurlTransport, HeaderBreaksAreRefusedBeforeSending) {
    LoopbackHttpServer server([](const auto&) { return LoopbackHttpServer::Response{}; });
    // Set directly on the request, these headers do not pass through HTTP::request, so the
    // transport must check them itself. The rows cover CR LF, a lone LF, a break in the name
    // instead of the value, and a NUL byte, which needs the explicit length 3 because the literal
    // would otherwise end after the a.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"Authorization", "Bearer a\r\nX-Evil: 1"},
        {"Authorization", "a\nb"},
        {"X-Name\r\nX-Evil", "1"},
        {"Authorization", std::string("a\0b", 3)},
    };
    for (const auto& header : bad) {
        HTTPRequest request = get(server.url());
        request.headers = {header};
        EXPECT_THROW(CurlTransport().send(request), AdapterError);
    }
    EXPECT_TRUE(server.requests().empty());
}
