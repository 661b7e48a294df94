// The vault on the real Secret Service; run through with-secret-service (keyring or none).
#include "AdapterError.h"
#include "KeychainVault.h"
#include "Platform/LibsecretStore.h"
#include "VaultError.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace skyvane {
namespace {

constexpr const char* kService = "com.mossgateapplications.skyvane";

std::string mode() {
    const char* m = std::getenv("SKYVANE_SECRET_SERVICE");
    return m ? m : "";
}

// Items with these attributes in any collection, whatever their schema.
std::size_t itemCount(const std::string& account) {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) {
        g_error_free(error);
        return 0;
    }
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(kService));
    g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
    GList* items = secret_service_search_sync(service, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
    const std::size_t n = g_list_length(items);
    g_list_free_full(items, g_object_unref);
    if (error)
        g_error_free(error);
    g_hash_table_unref(attributes);
    g_object_unref(service);
    return n;
}

// Files under the wrapper's root (HOME, data, runtime and temporary folders) holding the bytes.
std::vector<std::string> filesHolding(const std::string& needle) {
    std::vector<std::string> found;
    const char* root = std::getenv("SKYVANE_SECRET_ROOT");
    if (!root)
        return {"(no SKYVANE_SECRET_ROOT)"};
    namespace fs = std::filesystem;
    for (const auto& entry : fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (content.find(needle) != std::string::npos)
            found.push_back(entry.path().string());
    }
    return found;
}

std::string uniqueSecret() {
    std::random_device rd;
    return "skyvane-secret-" + std::to_string(rd()) + "-" + std::to_string(rd());
}

class SecretServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mode() == "keyring" || mode() == "none") << "run through with-secret-service";
    }
    KeychainVault vault{kService, std::make_shared<LibsecretStore>()};
};

#define REQUIRE_MODE(m)                                                                                     \
    if (mode() != (m))                                                                                     \
    GTEST_SKIP() << "needs the " m " bus"

TEST_F(SecretServiceTest, TextAndRawBytesRoundTrip) {
    REQUIRE_MODE("keyring");
    vault.write("AIzaSy-example-key", "youtube");
    EXPECT_EQ(vault.read("youtube"), "AIzaSy-example-key");
    EXPECT_EQ(vault.string("youtube"), "AIzaSy-example-key");

    const std::string raw("\0\xFF\xFEtok\0en\x80", 10);
    vault.write(raw, "kick");
    EXPECT_EQ(vault.read("kick"), raw);
    EXPECT_EQ(vault.string("kick"), std::string("\0\xEF\xBF\xBD\xEF\xBF\xBDtok\0en\xEF\xBF\xBD", 16));

    vault.write("", "whatnot");
    EXPECT_EQ(vault.read("whatnot"), std::string());
    EXPECT_EQ(vault.string("whatnot"), "");
}

TEST_F(SecretServiceTest, OverwriteLeavesOneItem) {
    REQUIRE_MODE("keyring");
    vault.write(R"({"clientID":"a","accessToken":"first"})", "twitch");
    vault.write(R"({"clientID":"a","accessToken":"second"})", "twitch");
    EXPECT_EQ(vault.read("twitch"), R"({"clientID":"a","accessToken":"second"})");
    EXPECT_EQ(itemCount("twitch"), 1u);
}

TEST_F(SecretServiceTest, MissingItemsAndIndependentPages) {
    REQUIRE_MODE("keyring");
    EXPECT_EQ(vault.read("never-written"), std::nullopt);
    EXPECT_THROW(vault.string("never-written"), AdapterError);
    EXPECT_NO_THROW(vault.remove("never-written"));

    vault.write("page-token-123", "facebook.123");
    vault.write("page-token-456", "facebook.456");
    vault.remove("facebook.123");
    EXPECT_NO_THROW(vault.remove("facebook.123"));
    EXPECT_EQ(vault.read("facebook.123"), std::nullopt);
    EXPECT_EQ(vault.read("facebook.456"), "page-token-456");
}

TEST_F(SecretServiceTest, StoredSecretIsNotOnDiskInTheClear) {
    REQUIRE_MODE("keyring");
    const auto secret = uniqueSecret();
    vault.write(secret, "kick");
    EXPECT_EQ(vault.read("kick"), secret);
    EXPECT_EQ(filesHolding(secret), std::vector<std::string>{});
}

TEST_F(SecretServiceTest, WithoutSecretServiceEveryCallFailsAndNothingIsWritten) {
    REQUIRE_MODE("none");
    const auto secret = uniqueSecret();
    const std::string text = "Keychain access failed (" + std::to_string(secretStatus::kUnavailable) +
                             "). Check this app\u2019s Keychain permission.";
    const std::function<void()> calls[] = {
        [&] { vault.write(secret, "youtube"); },
        [&] { vault.write(R"({"clientID":"c","accessToken":")" + secret + "\"}", "twitch"); },
        [&] { vault.read("youtube"); },
        [&] { vault.string("youtube"); },
        [&] { vault.remove("youtube"); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "expected a VaultError";
        } catch (const VaultError& e) {
            EXPECT_EQ(e.what(), text);
        }
    }
    EXPECT_EQ(filesHolding(secret), std::vector<std::string>{});
}

} // namespace
} // namespace skyvane
