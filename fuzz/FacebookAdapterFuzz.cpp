// Graph API live-video replies, one body per Page in watchlist order.
#include "SkyvaneCore/adapters/facebook/FacebookAdapter.h"
#include "fuzz/FuzzModel.h"
#include "fuzz/FuzzReplies.h"

#include <cstddef>
#include <cstdint>

using namespace skyvane;

// Two creators are fetched, so when the input holds no NUL byte every request gets the same single
// body.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto replies =
        std::make_shared<fuzz::FuzzReplies>(std::string_view(reinterpret_cast<const char*>(data), size));
    const FacebookAdapter adapter(replies, [](const std::string&) { return std::string("token"); });
    // checkFetch aborts on a broken property, so reaching the return means none was found.
    fuzz::checkFetch(adapter, fuzz::creatorsOf(Platform::facebook, {"1234567890", "2345678901"}));
    return 0;
}
