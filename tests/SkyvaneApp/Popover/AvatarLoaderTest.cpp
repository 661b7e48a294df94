/*
 * Checks how AvatarLoader fetches, scales, keeps and refuses pictures, with a FunctionTransport
 * standing in for the network. A test first sets the transport's reply, then calls picture(),
 * which returns a null pixmap while it starts a download. drainEvents() then lets the result
 * arrive through the event loop, and a second picture() call shows what was kept. The transport's
 * list of requested links is the other half of the evidence, because a null pixmap alone does not
 * tell a refused link from a pending or failed one.
 */
#include "SkyvaneApp/Views/AvatarLoader.h"

#include "tests/SkyvaneApp/Popover/PopoverTestSupport.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace skyvane::test {
namespace {

class AvatarLoaderTest : public ::testing::Test {
protected:
    std::shared_ptr<FunctionTransport> http = std::make_shared<FunctionTransport>();
    // The loader runs a task right where it is handed over, so no thread is involved. Results
    // still need drainEvents() before picture() returns them. http is declared first because the
    // loader is built from it.
    AvatarLoader loader{http, [](std::function<void()> task) { task(); }};

    // Replaces the transport's handler, so it has to run before the picture() call it is meant
    // for. Status and body are captured by value because the handler runs after this method has
    // returned.
    void answer(int status, std::string body) {
        http->answer = [status, body](const HTTPRequest&) { return HTTPReply::make(body, status, {}); };
    }
};

TEST_F(AvatarLoaderTest, DownloadsOnceAndServesTheCachedPicture) {
    answer(200, pngBytes(300));
    std::vector<QString> loaded;
    QObject::connect(&loader, &AvatarLoader::loaded, [&](const QString& u) { loaded.push_back(u); });
    const QString url = "https://cdn.example/a.png";
    EXPECT_TRUE(loader.picture(url, 44).isNull());
    EXPECT_TRUE(loader.picture(url, 44).isNull()); // still under way: no second request
    drainEvents();
    EXPECT_EQ(loaded, std::vector<QString>{url});
    const QPixmap picture = loader.picture(url, 44);
    ASSERT_FALSE(picture.isNull());
    // Equal cache keys mean that both pixmaps share the same pixel data, so nothing was decoded or
    // scaled again.
    EXPECT_EQ(picture.cacheKey(), loader.picture(url, 44).cacheKey()); // one picture, shared
    EXPECT_EQ(http->urls(), std::vector<std::string>{url.toStdString()});
}

struct SizeCase {
    int width, height; // of the downloaded picture
    int side;          // of the circle, in device pixels
    qreal ratio;
    // In device pixels, like side; the shorter edge equals side and the longer one keeps the
    // proportions.
    QSize kept;
};

class AvatarLoaderSize : public AvatarLoaderTest, public ::testing::WithParamInterface<SizeCase> {};

// A picture is kept at the size it is drawn, not at the downloaded or a larger size.
TEST_P(AvatarLoaderSize, KeepsThePictureAtItsShownSize) {
    const SizeCase c = GetParam();
    QImage image(c.width, c.height, QImage::Format_RGB32);
    // One flat colour survives scaling unchanged, so the centre pixel can be compared exactly
    // further down.
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    answer(200, bytes.toStdString());
    const QString url = "https://cdn.example/a.png";
    loader.picture(url, c.side, c.ratio);
    drainEvents();
    const QPixmap picture = loader.picture(url, c.side, c.ratio);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), c.kept);
    EXPECT_EQ(picture.devicePixelRatio(), c.ratio);
    EXPECT_EQ(picture.toImage().pixelColor(c.kept.width() / 2, c.kept.height() / 2), QColor(Qt::darkCyan));
}

// The shorter edge is scaled to the side: 300x150 for 44 scales by 44/150 and gives 88x44, and
// 120x240 for 55 gives 55x110. The ratio does not multiply the side again, so 88 at 2.0 stays 88
// pixels. A 30x30 picture is enlarged to 44x44.
INSTANTIATE_TEST_SUITE_P(Sides, AvatarLoaderSize,
                         ::testing::Values(SizeCase{300, 300, 44, 1.0, {44, 44}},
                                           SizeCase{300, 300, 88, 2.0, {88, 88}},
                                           SizeCase{300, 150, 44, 1.0, {88, 44}},
                                           SizeCase{120, 240, 55, 1.25, {55, 110}},
                                           SizeCase{30, 30, 44, 1.0, {44, 44}}));

// Two sizes asked for while a download is under way: each is served, one download each.
TEST_F(AvatarLoaderTest, ServesEverySizeAskedForWhileLoading) {
    answer(200, pngBytes(300));
    const QString url = "https://cdn.example/a.png";
    loader.picture(url, 44);
    loader.picture(url, 88, 2.0);
    drainEvents(); // the first size, which starts the second
    drainEvents();
    EXPECT_EQ(loader.picture(url, 44).size(), QSize(44, 44));
    EXPECT_EQ(loader.picture(url, 88, 2.0).size(), QSize(88, 88));
    // The same link is fetched twice because a kept picture belongs to a link and a size together.
    EXPECT_EQ(http->urls().size(), 2u);
}

// A list longer than a few hundred rows keeps every picture: none is downloaded twice.
TEST_F(AvatarLoaderTest, KeepsThePicturesOfALongListWithoutFetchingAgain) {
    answer(200, pngBytes(300));
    constexpr int kLinks = 1200;
    const auto link = [](int i) { return QString("https://cdn.example/%1.png").arg(i); };
    for (int i = 0; i < kLinks; ++i)
        loader.picture(link(i), 44);
    drainEvents();
    for (int i = 0; i < kLinks; ++i)
        EXPECT_FALSE(loader.picture(link(i), 44).isNull()) << i;
    // Gives a renewed download the chance to reach the transport before the requests are counted.
    drainEvents();
    EXPECT_EQ(http->urls().size(), std::size_t(kLinks));
}

TEST_F(AvatarLoaderTest, NeverRequestsALinkThatIsNotHttps) {
    answer(200, pngBytes(10));
    for (const char* url : {"http://cdn.example/a.png", "ftp://cdn.example/a.png", "file:///tmp/a.png",
                            "//cdn.example/a.png", "Https://cdn.example/a.png", ""})
        EXPECT_TRUE(loader.picture(url, 44).isNull()) << url;
    drainEvents();
    EXPECT_TRUE(http->urls().empty());
}

struct FailureCase {
    int status;
    std::string body;
};

class AvatarLoaderFailure : public AvatarLoaderTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AvatarLoaderFailure, LeavesThePlaceholderAndDoesNotRetryAtOnce) {
    answer(GetParam().status, GetParam().body);
    int loaded = 0;
    QObject::connect(&loader, &AvatarLoader::loaded, [&] { ++loaded; });
    const QString url = "https://cdn.example/broken.png";
    loader.picture(url, 44);
    drainEvents();
    // This call would start a second request if the failure were not remembered.
    EXPECT_TRUE(loader.picture(url, 44).isNull());
    drainEvents();
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(http->urls().size(), 1u);
}

// The 404 carries a body that would do with status 200, so the status alone is enough to refuse
// it. The last reply has a good status and is still refused, unlike pngBytes(300) in the tests
// above.
INSTANTIATE_TEST_SUITE_P(Replies, AvatarLoaderFailure,
                         ::testing::Values(FailureCase{404, pngBytes(10)}, FailureCase{200, "not an image"},
                                           FailureCase{200, ""}, FailureCase{200, pngBytes(4200)}));

TEST_F(AvatarLoaderTest, TransportFailureLeavesNoPicture) {
    // The return type has to be spelled out: a lambda that only throws would be deduced as void
    // and would not fit the handler's type.
    http->answer = [](const HTTPRequest&) -> HTTPReply { throw std::runtime_error("no route"); };
    loader.picture("https://cdn.example/a.png", 44);
    drainEvents();
    EXPECT_TRUE(loader.picture("https://cdn.example/a.png", 44).isNull());
}

TEST_F(AvatarLoaderTest, AsksForABoundedBody) {
    // Starting at 0 makes the lower check fail both when no limit is set and when the transport is
    // never called.
    std::size_t limit = 0;
    http->answer = [&](const HTTPRequest& r) {
        limit = r.maxBodyBytes;
        return HTTPReply::make(pngBytes(10), 200, {});
    };
    loader.picture("https://cdn.example/a.png", 44);
    drainEvents();
    EXPECT_GT(limit, 0u);
    EXPECT_LE(limit, 5u * 1024 * 1024);
}

} // namespace
} // namespace skyvane::test
