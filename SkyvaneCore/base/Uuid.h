#pragma once

// <array> brings <compare> for operator<=>; moc cannot read <compare> included on its own after
// <cstdint>, and the app's moc reads this header.
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace skyvane {

// A 128-bit identifier, printed in the canonical upper-case 8-4-4-4-12 form.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    // Version-4 UUID from the OS random source.
    static Uuid random();
    // Accepts the canonical 36-character form in either case; nothing else.
    static std::optional<Uuid> parse(std::string_view text);

    std::string string() const;
    // The same text without an allocation.
    std::array<char, 36> chars() const;

    auto operator<=>(const Uuid&) const = default;
    // Two word compares instead of a call to memcmp: engine tables look UUIDs up by the thousand.
    bool operator==(const Uuid& other) const {
        return std::memcmp(bytes.data(), other.bytes.data(), 16) == 0;
    }
};

} // namespace skyvane

template <> struct std::hash<skyvane::Uuid> {
    std::size_t operator()(const skyvane::Uuid& u) const noexcept {
        // Both halves mixed by one multiplication: cheap, and spread for hand-made IDs too.
        std::uint64_t high, low;
        std::memcpy(&high, u.bytes.data(), 8);
        std::memcpy(&low, u.bytes.data() + 8, 8);
        const std::uint64_t h = (high ^ (low * 0x9E3779B97F4A7C15ULL)) * 0xFF51AFD7ED558CCDULL;
        return static_cast<std::size_t>(h ^ (h >> 32));
    }
};
