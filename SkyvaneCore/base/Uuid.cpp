/*
 * Makes, reads and prints 128-bit identifiers. parse and chars place the dashes at the same
 * points, so printed text parses back to the same bytes, while lower-case input prints in upper
 * case.
 */
#include "SkyvaneCore/base/Uuid.h"

#include <stdexcept>
#include <sys/random.h>

namespace skyvane {

Uuid Uuid::random() {
    Uuid u;
    size_t filled = 0;
    // getrandom may deliver fewer bytes than asked for, so the loop continues from where it
    // stopped.
    while (filled < u.bytes.size()) {
        const ssize_t n = getrandom(u.bytes.data() + filled, u.bytes.size() - filled, 0);
        if (n < 0)
            throw std::runtime_error("The system could not provide random bytes for an identifier.");
        filled += static_cast<size_t>(n);
    }
    // Sets the version digit to 4 and, below, the top two bits of byte 8 to the variant 10: 0xAB
    // becomes 0x4B, and 0xFF becomes 0xBF.
    u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0F) | 0x40);
    u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3F) | 0x80);
    return u;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    // This exact length keeps text[i + 1] in bounds and makes the 32 digits fill all 16 bytes.
    if (text.size() != 36)
        return std::nullopt;
    Uuid u;
    size_t byte = 0;
    for (size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        const int hi = nibble(text[i]);
        const int lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        u.bytes[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return u;
}

std::array<char, 36> Uuid::chars() const {
    static const char kHex[] = "0123456789ABCDEF";
    std::array<char, 36> out{};
    size_t at = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Dashes go before these bytes: 32 digits and 4 dashes fill the 36 places.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out[at++] = '-';
        out[at++] = kHex[bytes[i] >> 4];
        out[at++] = kHex[bytes[i] & 0x0F];
    }
    return out;
}

std::string Uuid::string() const {
    const auto text = chars();
    return std::string(text.data(), text.size());
}

} // namespace skyvane
