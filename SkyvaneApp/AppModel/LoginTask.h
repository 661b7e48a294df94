#pragma once

#include <functional>
#include <stop_token>
#include <vector>

namespace skyvane {

// A running Twitch device-code sign-in, as the model tracks it. GUI thread only, except `stop`,
// whose token the sign-in's worker reads.
struct LoginTask {
    std::stop_source stop;
    bool finished = false;
    std::vector<std::function<void()>> onFinished; // run once, when the task has ended
};

} // namespace skyvane
