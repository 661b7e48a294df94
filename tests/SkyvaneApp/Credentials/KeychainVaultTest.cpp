/*
 * Checks the vault over an in-memory store, then the lossy UTF-8 decoder by itself. In the vault,
 * read() hands back raw bytes or nothing, while string() decodes the same bytes and throws when
 * the item is missing. Errors of the store have to come out as VaultError with the store's status
 * and a text for the user.
 */
#include "SkyvaneApp/Credentials/KeychainVault.h"

#include "SkyvaneApp/Credentials/Utf8Lossy.h"
#include "SkyvaneApp/Credentials/VaultError.h"
#include "SkyvaneCore/http/AdapterError.h"
#include "tests/SkyvaneApp/Credentials/MemorySecretStore.h"

#include <gtest/gtest.h>

namespace skyvane {
namespace {

constexpr const char* kService = "com.mossgateapplications.skyvane";

TEST(KeychainVault, MissingItemIsNeverAnError) {
    auto store = std::make_shared<test::MemorySecretStore>();
    KeychainVault vault(kService, store);
    EXPECT_EQ(vault.read("youtube"), std::nullopt);
    try {
        vault.string("youtube");
        FAIL() << "string() of a missing item must throw";
    } catch (const AdapterError& e) {
        EXPECT_EQ(e.kind(), AdapterError::Kind::notConnected);
        EXPECT_STREQ(e.what(), "Connect this platform in Settings.");
    }
    EXPECT_NO_THROW(vault.remove("youtube"));
    EXPECT_NO_THROW(vault.remove("youtube"));
}

TEST(KeychainVault, StringDecodesStoredBytes) {
    auto store = std::make_shared<test::MemorySecretStore>();
    KeychainVault vault(kService, store);
    // The vault takes the bytes first and the account second, the reverse of the store's order. An
    // empty item still counts as present, so string() returns "" instead of throwing.
    vault.write("", "whatnot");
    EXPECT_EQ(vault.read("whatnot"), std::string());
    EXPECT_EQ(vault.string("whatnot"), "");
    // Eight bytes go in, the fifth of them not UTF-8. That byte becomes the three bytes of U+FFFD,
    // so ten come out.
    vault.write(std::string_view(" key\xFFz \n", 8), "kick");
    EXPECT_EQ(vault.string("kick"), " key\xEF\xBF\xBDz \n"); // untrimmed, U+FFFD in place
}

TEST(KeychainVault, StoreFailuresBecomeVaultErrorsWithTheirStatus) {
    auto store = std::make_shared<test::MemorySecretStore>();
    KeychainVault vault(kService, store);
    vault.write("old", "kick");
    store->failWith(secretStatus::kDenied);
    const std::string text = "Keyring access failed (-25293). Check this app\u2019s keyring permission.";
    const std::function<void()> calls[] = {[&] { vault.read("kick"); }, [&] { vault.string("kick"); },
                                           [&] { vault.write("new", "kick"); },
                                           [&] { vault.remove("kick"); }};
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "expected a VaultError";
        } catch (const VaultError& e) {
            EXPECT_EQ(e.status(), secretStatus::kDenied);
            EXPECT_EQ(e.what(), text);
        }
    }
    store->failWith(std::nullopt);
    // The item outlived both a refused write and a refused removal.
    EXPECT_EQ(vault.string("kick"), "old");
}

// Bytes that form the start of a valid character are replaced together, and a byte that cannot
// continue one is replaced alone. After ED only 80 to 9F may follow, so ED A0 80 gives three
// replacements, while F0 9F 98 is a valid start and gives one. The row with a zero byte passes its
// length, as a plain literal would end at the zero.
TEST(Utf8Lossy, ReplacesEachMaximalIllFormedSubsequence) {
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"\xFF", r},
        {"a\xE2\x82", "a" + r},              // truncated at the end: one replacement
        {"\xE2\x82z", r + "z"},              // truncated in the middle
        {"\xC0\xAF", r + r},                 // overlong lead: each byte alone
        {"\xED\xA0\x80", r + r + r},         // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r}, // above U+10FFFF
        {"\xF0\x9F\x98", r},                 // three of four
        {"\x80\x80", r + r},                 // stray continuations
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeUtf8Lossy(c.in), c.out) << "input of " << c.in.size() << " bytes";
}

} // namespace
} // namespace skyvane
