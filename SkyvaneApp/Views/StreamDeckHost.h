#pragma once

#include <QString>
#include <optional>

namespace skyvane {

// The installed program that runs Stream Deck plugins. Used on the GUI thread.
class StreamDeckHost {
public:
    virtual ~StreamDeckHost() = default;
    // Where the host is installed (a desktop entry or an executable), looked up afresh at every call;
    // none when it is not installed.
    virtual std::optional<QString> locate() const = 0;
    // Starts the host found at `location`, detached; false when it could not be started.
    virtual bool launch(const QString& location) = 0;
    // The host's name as its users know it, and the https page that offers it for this desktop.
    virtual QString name() const = 0;
    virtual QString downloadPage() const = 0;
};

} // namespace skyvane
