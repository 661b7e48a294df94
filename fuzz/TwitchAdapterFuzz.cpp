// Helix replies: the first body answers /helix/users, the second /helix/streams.
#include "SkyvaneCore/adapters/twitch/TwitchAdapter.h"
#include "fuzz/FuzzModel.h"
#include "fuzz/FuzzReplies.h"

#include <cstddef>
#include <cstdint>

using namespace skyvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The route picks the body by URL instead of by arrival: a streams request takes index 1 and
    // any other request index 0, however often each is sent. If the input holds one body, streams
    // gets that one too.
    auto replies = std::make_shared<fuzz::FuzzReplies>(
        std::string_view(reinterpret_cast<const char*>(data), size), [](const HTTPRequest& r) -> std::size_t {
            return r.url.find("/helix/streams") == std::string::npos ? 0 : 1;
        });
    const TwitchAdapter adapter(replies, [] { return TwitchCredentials{"client", "token", std::nullopt}; });
    fuzz::checkFetch(adapter, fuzz::creatorsOf(Platform::twitch, {"twitchdev", "quietcat", "nobody"}));
    return 0;
}
