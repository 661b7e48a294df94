#include "AvatarCache.h"

#include "DeckTestSupport.h"
#include "support/LoopbackHttpServer.h"

#include "SkyvaneCore/CurlTransport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace skyvane {
namespace {

class AvatarCacheTest : public ::testing::Test {
protected:
    AvatarCacheTest()
        : m_server([this](const test::LoopbackHttpServer::Request& r) { return answer(r); }),
          m_cache(std::make_shared<CurlTransport>(), [this] { return m_now; }) {
        test::ensureGuiApp();
    }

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
        return {200, {{"Content-Type", "image/png"}}, std::string(png.constData(), static_cast<size_t>(png.size()))};
    }

    // Requests a link and waits until its download has ended.
    void load(const std::string& path) {
        const std::string url = m_server.url(path);
        m_cache.request(url);
        ASSERT_TRUE(test::waitUntil([&] { return !m_cache.pending(url); }));
    }
    size_t requestsFor(const std::string& path) {
        size_t n = 0;
        for (const auto& r : m_server.requests())
            n += r.target == path;
        return n;
    }

    TimePoint m_now = fromEpochSeconds(1'800'000'000);
    test::LoopbackHttpServer m_server;
    AvatarCache m_cache;
};

TEST_F(AvatarCacheTest, KeepsThePictureScaledToTheAvatarCircleAndAsksOnce) {
    load("/ann.png");
    const QImage* picture = m_cache.picture(m_server.url("/ann.png"));
    ASSERT_NE(picture, nullptr);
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
        EXPECT_EQ(m_cache.picture(m_server.url(path)), nullptr);
        m_now = addSeconds(m_now, 29);
        load(path);
        EXPECT_EQ(requestsFor(path), 1u);
        m_now = addSeconds(m_now, 2);
        load(path);
        EXPECT_EQ(requestsFor(path), 2u);
    }
}

TEST_F(AvatarCacheTest, OneDownloadPerLinkAtATimeAndNoneOnceAHundredAreCached) {
    const std::string url = m_server.url("/same.png");
    m_cache.request(url);
    m_cache.request(url);
    ASSERT_TRUE(test::waitUntil([&] { return !m_cache.pending(url); }));
    EXPECT_EQ(requestsFor("/same.png"), 1u);

    for (int i = m_cache.size(); i < 100; ++i)
        m_cache.request(m_server.url("/p" + std::to_string(i) + ".png"));
    ASSERT_TRUE(test::waitUntil([&] { return m_cache.size() == 100; }, 20000));
    load("/one-too-many.png");
    EXPECT_EQ(requestsFor("/one-too-many.png"), 0u);
}

TEST(AvatarDecodeTest, RefusesWhatIsNotAPicture) {
    test::ensureGuiApp();
    EXPECT_TRUE(decodeAvatar(QByteArray("GIF89a-truncated")).isNull());
    EXPECT_TRUE(decodeAvatar(QByteArray()).isNull());
}

} // namespace
} // namespace skyvane
