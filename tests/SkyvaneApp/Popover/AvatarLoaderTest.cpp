#include "SkyvaneApp/Views/AvatarLoader.h"

#include "tests/SkyvaneApp/Popover/PopoverTestSupport.h"

#include <gtest/gtest.h>

namespace skyvane::test {
namespace {

class AvatarLoaderTest : public ::testing::Test {
protected:
    std::shared_ptr<FunctionTransport> http = std::make_shared<FunctionTransport>();
    AvatarLoader loader{http, [](std::function<void()> task) { task(); }};

    void answer(int status, std::string body) {
        http->answer = [status, body](const HTTPRequest&) { return HTTPReply::make(body, status, {}); };
    }
};

TEST_F(AvatarLoaderTest, DownloadsOnceAndServesTheCachedPicture) {
    answer(200, pngBytes(300));
    std::vector<QString> loaded;
    QObject::connect(&loader, &AvatarLoader::loaded, [&](const QString& u) { loaded.push_back(u); });
    const QString url = "https://cdn.example/a.png";
    EXPECT_TRUE(loader.picture(url).isNull());
    EXPECT_TRUE(loader.picture(url).isNull()); // still under way: no second request
    drainEvents();
    EXPECT_EQ(loaded, std::vector<QString>{url});
    const QPixmap picture = loader.picture(url);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(88, 88)); // scaled down for a 44-point circle
    EXPECT_EQ(http->urls(), std::vector<std::string>{url.toStdString()});
}

TEST_F(AvatarLoaderTest, NeverRequestsALinkThatIsNotHttps) {
    answer(200, pngBytes(10));
    for (const char* url : {"http://cdn.example/a.png", "ftp://cdn.example/a.png", "file:///tmp/a.png",
                            "//cdn.example/a.png", "Https://cdn.example/a.png", ""})
        EXPECT_TRUE(loader.picture(url).isNull()) << url;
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
    loader.picture(url);
    drainEvents();
    EXPECT_TRUE(loader.picture(url).isNull());
    drainEvents();
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(http->urls().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Replies, AvatarLoaderFailure,
                         ::testing::Values(FailureCase{404, pngBytes(10)}, FailureCase{200, "not an image"},
                                           FailureCase{200, ""}, FailureCase{200, pngBytes(4200)}));

TEST_F(AvatarLoaderTest, TransportFailureLeavesNoPicture) {
    http->answer = [](const HTTPRequest&) -> HTTPReply { throw std::runtime_error("no route"); };
    loader.picture("https://cdn.example/a.png");
    drainEvents();
    EXPECT_TRUE(loader.picture("https://cdn.example/a.png").isNull());
}

TEST_F(AvatarLoaderTest, AsksForABoundedBody) {
    std::size_t limit = 0;
    http->answer = [&](const HTTPRequest& r) {
        limit = r.maxBodyBytes;
        return HTTPReply::make(pngBytes(10), 200, {});
    };
    loader.picture("https://cdn.example/a.png");
    drainEvents();
    EXPECT_GT(limit, 0u);
    EXPECT_LE(limit, 5u * 1024 * 1024);
}

} // namespace
} // namespace skyvane::test
