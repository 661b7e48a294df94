// Kick channel replies: the first body answers the broadcaster-ID request, the second the slugs.
#include "SkyvaneCore/adapters/kick/KickAdapter.h"
#include "fuzz/FuzzModel.h"
#include "fuzz/FuzzReplies.h"

#include <cstddef>
#include <cstdint>

using namespace skyvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto replies =
        std::make_shared<fuzz::FuzzReplies>(std::string_view(reinterpret_cast<const char*>(data), size));
    const KickAdapter adapter(replies, [] { return std::string("token"); });
    fuzz::checkFetch(adapter, fuzz::creatorsOf(Platform::kick, {"12345", "somename", "numberfan"}));
    return 0;
}
