// The companion's controller in process against the loopback Stream Deck host, its avatars
// downloaded by the real transport from a loopback server.
#include "SkyvaneDeck/DeckController.h"

#include "SkyvaneCore/store/TrackingStore.h"
#include "tests/SkyvaneDeck/DeckHost.h"
#include "tests/SkyvaneDeck/DeckTestSupport.h"
#include "tests/support/Gate.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/LoopbackRedirectTransport.h"
#include "tests/support/TempDir.h"

#include <QImage>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace skyvane {
namespace {

using nlohmann::json;

const std::string kMira = "0A1B2C3D-0000-4000-8000-000000000005";

// Decodes the picture so that callers can compare pixels instead of base64 text. A wrong prefix is
// recorded as a failure without stopping the test.
QImage imageOf(const json& setImage) {
    const std::string url = setImage["payload"]["image"].get<std::string>();
    const std::string prefix = "data:image/png;base64,";
    EXPECT_TRUE(url.starts_with(prefix));
    return QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(url.substr(prefix.size()))),
                            "png");
}

json appear(const std::string& context, const std::string& creator) {
    return {
        {"event", "willAppear"},
        {"action", DeckController::kAction},
        {"context", context},
        {"device", "D1"},
        {"payload", {{"settings", {{"creatorID", creator}}}, {"coordinates", {{"column", 0}, {"row", 0}}}}}};
}

auto setImageFor(const std::string& context) {
    // The context is captured by copy, so the predicate does not depend on the caller's string.
    // The is_object check comes first because value() throws on the plain strings that DeckHost
    // records for frames that are not JSON.
    return [=](const json& m) {
        return m.is_object() && m.value("event", "") == "setImage" && m.value("context", "") == context;
    };
}

// A key drawn before its avatar has arrived is drawn and sent again once it has, with it.
TEST(DeckController, AKeyIsSentAgainWithItsAvatarOnceItArrives) {
    test::TempDir dir;
    const TrackingStore store(dir.path() / "data");
    test::Gate avatarAnswers;
    // The answer is held at the gate, so the first image has to be drawn without the avatar.
    test::LoopbackHttpServer avatars([&](const test::LoopbackHttpServer::Request&) {
        avatarAnswers.arriveAndWait();
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(Qt::green);
        const QByteArray png = test::pngOf(image);
        return test::LoopbackHttpServer::Response{
            200,
            {{"Content-Type", "image/png"}},
            std::string(png.constData(), static_cast<size_t>(png.size()))};
    });
    // Declared after the server and therefore destroyed before it: a failed ASSERT returns early,
    // and a handler must not be left waiting at the gate while the server shuts down.
    const test::OpenAtExit release(std::span<test::Gate>(&avatarAnswers, 1));

    Snapshot snapshot;
    snapshot.generatedAt = systemNow();
    snapshot.creators.push_back(
        test::entry(kMira, Platform::kick, "mira", "Mira", LiveState::offline, snapshot.generatedAt));
    snapshot.creators.back().observation.avatarURL = "https://avatars.example/mira.png";
    // The state file is written before the controller runs, so the key has its creator to draw
    // from the first appearance on.
    store.exportSnapshot(snapshot);

    test::DeckHost host;
    // The transport is given the loopback server's port, which lets the https avatar address in
    // the snapshot be answered locally.
    DeckController controller({host.port(), test::DeckHost::kPluginUUID, test::DeckHost::kRegisterEvent,
                               dir.path() / "assets", store.stateFile(), 5000},
                              std::make_shared<test::LoopbackRedirectTransport>(avatars.port()), systemNow);
    controller.run();
    ASSERT_TRUE(host.waitForConnection());
    host.send(appear("key", kMira));
    const auto first = host.waitFor(setImageFor("key"));
    ASSERT_TRUE(first);

    ASSERT_TRUE(avatarAnswers.waitForArrivals(1)) << "the avatar was never asked for";
    // Taken while the download is still held at the gate, so the wait below skips the image drawn
    // without the avatar.
    const size_t mark = host.received().size();
    avatarAnswers.open();
    const auto second = host.waitFor(setImageFor("key"), mark);
    ASSERT_TRUE(second) << "the key was not sent again once its avatar had arrived";
    EXPECT_FALSE(imageOf(*second) == imageOf(*first)) << "the key was sent again unchanged";
    // Both drawings together may cost only one download.
    EXPECT_EQ(avatars.requests().size(), 1u);
}

} // namespace
} // namespace skyvane
