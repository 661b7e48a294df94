#pragma once

#include "SkyvaneApp/Desktop/LoginItem.h"

#include <filesystem>
#include <string>

namespace skyvane {

// The login item as an XDG autostart entry "com.mossgateapplications.skyvane.desktop" that starts
// the given executable. Registering writes the entry whole and atomically; unregistering removes
// it. Enabled while the entry exists and is not switched off (Hidden=true or
// X-GNOME-Autostart-enabled=false). Keeps no state; any thread.
class XdgAutostartLoginItem : public LoginItem {
public:
    static constexpr const char* kFileName = "com.mossgateapplications.skyvane.desktop";

    // $XDG_CONFIG_HOME/autostart when XDG_CONFIG_HOME is an absolute path, else ~/.config/autostart.
    static std::filesystem::path standardDirectory();
    // The Exec value that runs exactly `program`, quoted and escaped for a desktop entry.
    static std::string execValue(const std::string& program);

    explicit XdgAutostartLoginItem(std::string executable,
                                   std::filesystem::path directory = standardDirectory());

    Status status() const override;
    void registerItem() override;
    void unregisterItem() override;

    std::filesystem::path entryPath() const { return m_directory / kFileName; }

private:
    std::string m_executable;
    std::filesystem::path m_directory;
};

} // namespace skyvane
