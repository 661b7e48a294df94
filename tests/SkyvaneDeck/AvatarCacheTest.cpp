/*
 * Tests the downloads, limits and retry pause of AvatarCache against servers on the loopback
 * interface. Links carry an https address, and the transport redirects them to a local port, where
 * the fixture's answer picks a reply by path. A test requests a link, waits until it is no longer
 * pending, then checks the picture and how many requests arrived. The cache reads its time from
 * m_now, so a pause passes by changing that field. A separate threaded server supplies a body far
 * beyond the size limit without announcing its length.
 */
#include "SkyvaneDeck/AvatarCache.h"

#include "tests/SkyvaneDeck/DeckTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/LoopbackRedirectTransport.h"

#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace skyvane {
namespace {

// Avatar links as the state file gives them; the transport sends them to the loopback server.
std::string avatarLink(const std::string& path) {
    return "https://avatars.example" + path;
}

// Answers one request with a chunked image body (no Content-Length) and keeps streaming until
// kCap bytes went out or the client stopped taking them.
class EndlessImageServer {
public:
    // 64 << 20 is 67,108,864 bytes, or 1024 chunks of 64 KiB. The cap ends the stream for a client
    // that takes everything, and must stay well above AvatarCache::kMaxBytes for a cut-off to
    // show.
    static constexpr std::size_t kCap = 64u << 20;

    EndlessImageServer() {
        m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        // The port stays zero, so the kernel picks a free one, and getsockname reads it back for
        // the client.
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(m_listenFd, 4) != 0 ||
            ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("cannot listen");
        m_port = ntohs(addr.sin_port);
        // The thread starts last, when the socket is already listening, so a client may connect as
        // soon as the constructor returns.
        m_thread = std::thread([this] { serveOne(); });
    }
    ~EndlessImageServer() {
        ::shutdown(m_listenFd, SHUT_RDWR);
        if (const int fd = m_clientFd.load(); fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
        // The shutdowns above wake a thread blocked in accept4, recv or send, without which this
        // join could wait forever. The listening socket is closed only afterwards, so its number
        // cannot be reused while the thread still uses it.
        m_thread.join();
        ::close(m_listenFd);
    }

    int port() const { return m_port; }
    bool done() const { return m_done; }
    bool cutShort() const { return m_cutShort; }
    std::size_t bodyBytesSent() const { return m_sent; }

private:
    void serveOne() {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            m_done = true;
            return;
        }
        m_clientFd = fd;
        std::string head;
        char buf[4096];
        // The request head may arrive in several parts, so reading goes on until the blank line
        // that ends it. Its contents are not examined.
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            head.append(buf, static_cast<size_t>(n));
        }
        const std::string chunk(64 * 1024, 'x');
        // A chunk's size is given in hexadecimal: 10000 is 65,536, the 64 * 1024 bytes of the
        // chunk. The two numbers must change together.
        const std::string framed = "10000\r\n" + chunk + "\r\n";
        bool ok =
            sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\n\r\n");
        // Only chunks sent in full are counted, without their framing. The count is what the
        // socket accepted, which may be more than the client has read.
        while (ok && m_sent < kCap) {
            ok = sendAll(fd, framed);
            if (ok)
                m_sent += chunk.size();
        }
        // Failing to send the closing zero-length chunk also counts as cut short, since the client
        // left before the body ended.
        m_cutShort = !ok || !sendAll(fd, "0\r\n\r\n");
        m_clientFd = -1;
        ::close(fd);
        // This is set last, so once done() is true the byte count and the cut-short flag are
        // final.
        m_done = true;
    }
    static bool sendAll(int fd, const std::string& data) {
        for (size_t sent = 0; sent < data.size();) {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
            // connection into an error return instead of a SIGPIPE that would end the test
            // process.
            const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    int m_listenFd = -1;
    int m_port = 0;
    std::atomic<int> m_clientFd{-1};
    std::atomic<std::size_t> m_sent{0};
    std::atomic<bool> m_cutShort{false};
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

class AvatarCacheTest : public ::testing::Test {
protected:
    AvatarCacheTest()
        : m_server([this](const test::LoopbackHttpServer::Request& r) { return answer(r); }),
          m_cache(std::make_shared<test::LoopbackRedirectTransport>(m_server.port()),
                  [this] { return m_now; }) {
        test::ensureGuiApp();
    }

    // Any path without one of the three special prefixes gets a valid blue PNG of 300 by 200. The
    // huge reply is one byte over the limit, the smallest size that must be refused.
    test::LoopbackHttpServer::Response answer(const test::LoopbackHttpServer::Request& r) {
        if (r.target.starts_with("/missing"))
            return {404, {}, "no"};
        if (r.target.starts_with("/text"))
            return {200, {{"Content-Type", "text/plain"}}, "hello"};
        if (r.target.starts_with("/huge"))
            return {200, {{"Content-Type", "image/png"}}, std::string(AvatarCache::kMaxBytes + 1, 'x')};
        QImage image(300, 200, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        const QByteArray png = test::pngOf(image);
        return {200,
                {{"Content-Type", "image/png"}},
                std::string(png.constData(), static_cast<size_t>(png.size()))};
    }

    // Requests a link and waits until its download has ended.
    void load(const std::string& path) {
        const std::string url = avatarLink(path);
        m_cache.request(url);
        // A link the cache declines to download is not pending, so this returns at once. A failed
        // ASSERT here leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(test::waitUntil([&] { return !m_cache.pending(url); }));
    }
    size_t requestsFor(const std::string& path) {
        size_t n = 0;
        for (const auto& r : m_server.requests())
            n += r.target == path;
        return n;
    }

    TimePoint m_now = fromEpochSeconds(1'800'000'000);
    // The server must be declared before the cache: the cache's constructor needs its port, and
    // the cache is then destroyed first, while the server still exists.
    test::LoopbackHttpServer m_server;
    AvatarCache m_cache;
};

TEST_F(AvatarCacheTest, KeepsThePictureScaledToTheAvatarCircleAndAsksOnce) {
    load("/ann.png");
    const QImage* picture = m_cache.picture(avatarLink("/ann.png"));
    ASSERT_NE(picture, nullptr);
    // The 300 by 200 source comes out square, so the cache does not just shrink it in proportion.
    EXPECT_EQ(picture->size(), QSize(60, 60));
    EXPECT_EQ(qBlue(picture->pixel(30, 30)), 255);
    load("/ann.png");
    EXPECT_EQ(requestsFor("/ann.png"), 1u);
    EXPECT_EQ(m_server.requests().front().headers.at("accept"), "image/*");
}

TEST_F(AvatarCacheTest, FailedLinksAreKeptOutAndNotAskedForAgainForThirtySeconds) {
    for (const std::string path : {"/missing.png", "/text", "/huge.png"}) {
        SCOPED_TRACE(path);
        load(path);
        EXPECT_EQ(m_cache.picture(avatarLink(path)), nullptr);
        // At 29 seconds the link is still held back. Two more make 31, past the pause of 30, and
        // the second request goes out, so the declined attempt at 29 did not start the pause anew.
        m_now = addSeconds(m_now, 29);
        load(path);
        EXPECT_EQ(requestsFor(path), 1u);
        m_now = addSeconds(m_now, 2);
        load(path);
        EXPECT_EQ(requestsFor(path), 2u);
    }
}

TEST_F(AvatarCacheTest, OneDownloadPerLinkAtATimeAndNoneOnceAHundredAreCached) {
    const std::string url = avatarLink("/same.png");
    m_cache.request(url);
    m_cache.request(url);
    ASSERT_TRUE(test::waitUntil([&] { return !m_cache.pending(url); }));
    EXPECT_EQ(requestsFor("/same.png"), 1u);

    // One picture is cached already, so i runs from 1 to 99 and the 99 new links bring the total
    // to 100.
    for (int i = m_cache.size(); i < 100; ++i)
        m_cache.request(avatarLink("/p" + std::to_string(i) + ".png"));
    ASSERT_TRUE(test::waitUntil([&] { return m_cache.size() == 100; }, 20000));
    load("/one-too-many.png");
    EXPECT_EQ(requestsFor("/one-too-many.png"), 0u);
}

TEST_F(AvatarCacheTest, AReplyWithoutLengthIsCutOffOnceItPassesTheLimit) {
    // The fixture's cache is bound to the other server's port, so this test needs a cache of its
    // own.
    EndlessImageServer endless;
    AvatarCache cache(std::make_shared<test::LoopbackRedirectTransport>(endless.port()),
                      [this] { return m_now; });
    const std::string url = avatarLink("/endless.png");
    cache.request(url);
    // Waiting for the server as well as the cache makes the counters below final.
    ASSERT_TRUE(test::waitUntil([&] { return !cache.pending(url) && endless.done(); }, 30000));
    EXPECT_EQ(cache.picture(url), nullptr);
    EXPECT_TRUE(endless.cutShort()) << "the whole body was taken: " << endless.bodyBytesSent();
    EXPECT_GT(endless.bodyBytesSent(), AvatarCache::kMaxBytes);
}

TEST_F(AvatarCacheTest, LinksThatAreNotHttpsAreNeverFetched) {
    // The transport would carry any of these to the loopback server.
    for (const std::string& url :
         {m_server.url("/plain.png"), std::string("http://avatars.example/a.png"),
          std::string("ftp://avatars.example/f.png"), std::string("avatars.example/a.png")}) {
        SCOPED_TRACE(url);
        m_cache.request(url);
        // The check follows the request without waiting, so the refusal has to happen inside
        // request itself.
        EXPECT_FALSE(m_cache.pending(url)) << "no download was started";
    }
    EXPECT_TRUE(m_server.requests().empty());
}

TEST(AvatarDecodeTest, RefusesWhatIsNotAPicture) {
    test::ensureGuiApp();
    // The bytes begin with a GIF signature but hold no image, so a matching signature alone must
    // not be enough.
    EXPECT_TRUE(decodeAvatar(QByteArray("GIF89a-truncated")).isNull());
    EXPECT_TRUE(decodeAvatar(QByteArray()).isNull());
}

} // namespace
} // namespace skyvane
