// The Twitch token as the secret store gives it back.
#include "SkyvaneCore/adapters/twitch/TwitchCredentials.h"
#include "SkyvaneCore/base/DecodeError.h"
#include "SkyvaneCore/base/JsonRead.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>

using namespace skyvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TwitchCredentials credentials;
    try {
        // Broken JSON and JSON of the wrong shape must both end in DecodeError; any other
        // exception counts as a crash.
        credentials = json::parse({reinterpret_cast<const char*>(data), size}).get<TwitchCredentials>();
    } catch (const DecodeError&) {
        return 0;
    }
    const std::string text = json::dump(nlohmann::json(credentials), false);
    // Values are compared, not text, because the input may be spaced or ordered differently from
    // what is written.
    fuzz::check(json::parse(text).get<TwitchCredentials>() == credentials,
                "credentials do not read back what was stored: " + text);
    return 0;
}
