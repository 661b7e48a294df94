#pragma once

#include <array>
#include <compare>
#include <cstdint>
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
};

} // namespace skyvane

template <> struct std::hash<skyvane::Uuid> {
    std::size_t operator()(const skyvane::Uuid& u) const noexcept {
        std::size_t h = 0;
        for (auto b : u.bytes)
            h = h * 131 + b;
        return h;
    }
};
