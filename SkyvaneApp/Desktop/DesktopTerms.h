#pragma once

// What user-facing texts call the desktop's facilities: the Mac's names on macOS, the Linux
// desktop's elsewhere ("tray", "keyring"). Plain C++, for Qt-free code too.
namespace skyvane::desktopTerms {

#ifdef __APPLE__
inline constexpr const char* kTray = "menu bar";
inline constexpr const char* kSecretStore = "Keychain";
inline constexpr const char* kSecretStoreAtStart = "Keychain";
#else
inline constexpr const char* kTray = "tray";
inline constexpr const char* kSecretStore = "keyring";
inline constexpr const char* kSecretStoreAtStart = "Keyring";
#endif

} // namespace skyvane::desktopTerms
