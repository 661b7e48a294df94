#pragma once

#include <functional>

namespace skyvane {

// The desktop's wake and session notifications.
class SessionEvents {
public:
    enum class Event {
        didWake,                // the computer woke from sleep
        sessionDidBecomeActive, // the user's session became the active one again
    };
    using Observer = std::function<void()>;

    virtual ~SessionEvents() = default;
    // Calls observer on the owner's thread each time the event happens, for as long as this object
    // lives. False, and nothing registered, when the system cannot report the event.
    virtual bool addObserver(Event event, Observer observer) = 0;
};

} // namespace skyvane
