// Data API search replies, one body per channel in watchlist order.
#include "SkyvaneCore/adapters/youtube/YouTubeAdapter.h"
#include "fuzz/FuzzModel.h"
#include "fuzz/FuzzReplies.h"

#include <cstddef>
#include <cstdint>

using namespace skyvane;

// Replies follow the order of the requests, not the channel named in them, so a body may well
// describe a different channel from the one asked about.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto replies =
        std::make_shared<fuzz::FuzzReplies>(std::string_view(reinterpret_cast<const char*>(data), size));
    const YouTubeAdapter adapter(replies, [] { return std::string("key"); });
    // Handles here are channel IDs, not names.
    fuzz::checkFetch(adapter, fuzz::creatorsOf(Platform::youtube,
                                               {"UCSJ4gkVC6NrvII8umztf0Ow", "UC_x5XG1OV2P6uZZ5FSM9Ttw"}));
    return 0;
}
