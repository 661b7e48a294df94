// Seller GraphQL replies, one body per page in order.
#include "SkyvaneCore/adapters/whatnot/WhatnotSellerAdapter.h"
#include "fuzz/FuzzModel.h"
#include "fuzz/FuzzReplies.h"

#include <cstddef>
#include <cstdint>

using namespace skyvane;

// Bodies are used in request order; once they run out the last one repeats, so the adapter can see
// the same page answer again and again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto replies =
        std::make_shared<fuzz::FuzzReplies>(std::string_view(reinterpret_cast<const char*>(data), size));
    const WhatnotSellerAdapter adapter(replies, [] { return std::string("token"); });
    // Two sellers are asked about, so results must map to the right one.
    fuzz::checkFetch(adapter, fuzz::creatorsOf(Platform::whatnot, {"cardbarn", "someoneelse"}));
    return 0;
}
