// The vault on the real Secret Service; run through with-secret-service (keyring or none).
#include "SkyvaneApp/Credentials/CachedSecretStore.h"
#include "SkyvaneApp/Credentials/KeychainVault.h"
#include "SkyvaneApp/Credentials/VaultError.h"
#include "SkyvaneApp/Desktop/LibsecretStore.h"
#include "SkyvaneCore/http/AdapterError.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <libsecret/secret.h>
#include <random>

namespace skyvane {
namespace {

constexpr const char* kService = "com.mossgateapplications.skyvane";

// An unset variable gives an empty text, because a std::string cannot be built from null. SetUp()
// then fails the test.
std::string mode() {
    const char* m = std::getenv("SKYVANE_SECRET_SERVICE");
    return m ? m : "";
}

// Items with these attributes in any collection, whatever their schema.
std::size_t itemCount(const std::string& account) {
    // Returns 0 when no service answers, so a zero says something only beside a check that shows
    // the service is up.
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) {
        g_error_free(error);
        return 0;
    }
    // The table has no free functions and merely borrows the strings, so account has to live until
    // the search is done. The casts only satisfy the pointer type.
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(kService));
    g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
    // SECRET_SEARCH_ALL is needed to see duplicates, since a search without it stops at one match.
    // No unlock is asked for, so locked items are listed without a prompt.
    GList* items =
        secret_service_search_sync(service, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
    // A failed search returns null, which is an empty list to GLib and counts as 0.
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
    // Returning a placeholder makes the callers' comparison with an empty list fail; an empty
    // result here would pass without one file having been searched.
    if (!root)
        return {"(no SKYVANE_SECRET_ROOT)"};
    namespace fs = std::filesystem;
    for (const auto& entry :
         fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied)) {
        // Folders, sockets and pipes are passed over; opening a pipe could block the test.
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // The whole file is read as binary, so the needle is found across any block boundary and
        // after zero bytes.
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (content.find(needle) != std::string::npos)
            found.push_back(entry.path().string());
    }
    return found;
}

// Locks the default collection for its lifetime. gnome-keyring unlocks only through a prompt, which
// cannot run here, so the unlock goes through its master-password call on a plain session.
class LockedDefaultCollection {
public:
    // Each step runs only if the one before it gave a result, so at most one error is set. A
    // default alias with no collection gives null without an error; locked() is then false, and
    // the test that asserts it stops there.
    LockedDefaultCollection() {
        GError* error = nullptr;
        m_service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
        if (m_service)
            m_collection = secret_collection_for_alias_sync(m_service, SECRET_COLLECTION_DEFAULT,
                                                            SECRET_COLLECTION_NONE, nullptr, &error);
        if (m_collection) {
            // The list borrows the collection: g_list_free releases the list nodes, and the
            // reference stays with the object until the destructor.
            GList* objects = g_list_append(nullptr, m_collection);
            secret_service_lock_sync(m_service, objects, nullptr, nullptr, &error);
            g_list_free(objects);
        }
        if (error) {
            ADD_FAILURE() << "could not lock: " << error->message;
            g_error_free(error);
        }
    }
    // Unlocking comes before the references are dropped because unlock() needs the collection's
    // object path. Code after the scope reads the item again and depends on this having worked.
    ~LockedDefaultCollection() {
        if (m_collection && !unlock())
            ADD_FAILURE() << "could not unlock the default collection again";
        if (m_collection)
            g_object_unref(m_collection);
        if (m_service)
            g_object_unref(m_service);
    }
    bool locked() const { return m_collection && secret_collection_get_locked(m_collection); }

private:
    // Opens a session with the secret service, wraps the password as a secret of that session and
    // asks the keyring to unlock the collection with it. Success means that the last call got a
    // reply; without a bus, a session or a password the result is false.
    bool unlock() {
        const char* password = std::getenv("SKYVANE_KEYRING_PASSWORD");
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        // The "plain" algorithm takes an empty string as its input and sends secrets over the
        // session unencrypted, so no key exchange is needed. The reply holds an output value and
        // the path of the new session.
        GVariant* session = !bus ? nullptr
                                 : g_dbus_connection_call_sync(
                                       bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                       "org.freedesktop.Secret.Service", "OpenSession",
                                       g_variant_new("(sv)", "plain", g_variant_new_string("")),
                                       G_VARIANT_TYPE("(vo)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        GVariant* done = nullptr;
        if (session && password) {
            GVariant* output = nullptr;
            const char* path = nullptr;
            // "v" hands over a reference to output, which is released below. "&o" only points into
            // session, so session has to stay alive until the unlock call has been built.
            g_variant_get(session, "(v&o)", &output, &path);
            // The secret's four parts are the session path, the cipher parameters (empty for a
            // plain session), the password bytes without their closing zero, and the content type.
            // The new variants are floating and are taken over by the call that uses them, so none
            // of them is released here.
            GVariant* secret = g_variant_new(
                "(o@ay@ays)", path, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password, std::strlen(password), 1),
                "text/plain");
            done = g_dbus_connection_call_sync(
                bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
                g_variant_new("(o@(oayays))", g_dbus_proxy_get_object_path(G_DBUS_PROXY(m_collection)),
                              secret),
                nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
            g_variant_unref(output);
        }
        if (error)
            g_error_free(error);
        if (done)
            g_variant_unref(done);
        if (session)
            g_variant_unref(session);
        if (bus)
            g_object_unref(bus);
        return done != nullptr;
    }

    SecretService* m_service = nullptr;
    SecretCollection* m_collection = nullptr;
};

// The random numbers tie a value to one run, so a match on disk can only come from this run, and
// an account named after it has not been used before.
std::string uniqueSecret() {
    std::random_device rd;
    return "skyvane-secret-" + std::to_string(rd()) + "-" + std::to_string(rd());
}

class SecretServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp() keeps the test body from running, so a run outside the
        // wrapper does not touch the user's own keyring.
        ASSERT_TRUE(mode() == "keyring" || mode() == "none") << "run through with-secret-service";
    }
    // There is no cache in between, so a read through this vault shows what the keyring holds at
    // that moment.
    KeychainVault vault{kService, std::make_shared<LibsecretStore>()};
};

// GTEST_SKIP returns from the enclosing function, so this belongs directly in a test body. The
// argument must be a string literal, as it is joined to its neighbours at compile time.
#define REQUIRE_MODE(m)                                                                                      \
    if (mode() != (m))                                                                                       \
    GTEST_SKIP() << "needs the " m " bus"

TEST_F(SecretServiceTest, TextAndRawBytesRoundTrip) {
    REQUIRE_MODE("keyring");
    vault.write("AIzaSy-example-key", "youtube");
    EXPECT_EQ(vault.read("youtube"), "AIzaSy-example-key");
    EXPECT_EQ(vault.string("youtube"), "AIzaSy-example-key");

    // Ten bytes with two zeros and three bytes that are not UTF-8. read() returns them unchanged;
    // string() turns each bad byte into three, so 10 + 3 * 2 = 16.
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
    // Reading back cannot tell a replaced item from a second one with the same attributes, so the
    // items are counted.
    EXPECT_EQ(itemCount("twitch"), 1u);
}

TEST_F(SecretServiceTest, MissingItemsAndIndependentPages) {
    REQUIRE_MODE("keyring");
    EXPECT_EQ(vault.read("never-written"), std::nullopt);
    EXPECT_THROW(vault.string("never-written"), AdapterError);
    EXPECT_NO_THROW(vault.remove("never-written"));

    vault.write("page-token-123", "facebook.123");
    vault.write("page-token-456", "facebook.456");
    // Accounts that share a prefix are separate items: removing one page leaves the other, and
    // removing it twice is no error.
    vault.remove("facebook.123");
    EXPECT_NO_THROW(vault.remove("facebook.123"));
    EXPECT_EQ(vault.read("facebook.123"), std::nullopt);
    EXPECT_EQ(vault.read("facebook.456"), "page-token-456");
}

TEST_F(SecretServiceTest, CachedReadsSeeTheirOwnChangesAtOnceAndOthersAfterTheLifetime) {
    REQUIRE_MODE("keyring");
    std::atomic<TimePoint> now{fromEpochSeconds(1'800'000'000)};
    KeychainVault cached(kService, std::make_shared<CachedSecretStore>(std::make_shared<LibsecretStore>(),
                                                                       [&] { return now.load(); }));
    const std::string account = "kick." + uniqueSecret(); // never written before
    EXPECT_EQ(cached.read(account), std::nullopt);
    cached.write("kick-first", account);
    EXPECT_EQ(cached.read(account), "kick-first");
    // This write bypasses the cached vault, which therefore keeps answering "kick-first".
    vault.write("kick-changed-elsewhere", account); // another program on the same keyring
    EXPECT_EQ(cached.read(account), "kick-first");
    // The clock has not moved since the cached vault last used the store, so the entry's age is
    // now exactly kLifetime and it has expired.
    now.store(addSeconds(now.load(), CachedSecretStore::kLifetime));
    EXPECT_EQ(cached.read(account), "kick-changed-elsewhere");
    cached.remove(account);
    // Asking the uncached vault shows that the removal reached the keyring and did not just empty
    // the cache.
    EXPECT_EQ(vault.read(account), std::nullopt);
    EXPECT_EQ(cached.read(account), std::nullopt);
}

TEST_F(SecretServiceTest, StoredSecretIsNotOnDiskInTheClear) {
    REQUIRE_MODE("keyring");
    const auto secret = uniqueSecret();
    vault.write(secret, "kick");
    // Shows that the secret really was stored; without this, finding it in no file would prove
    // nothing.
    EXPECT_EQ(vault.read("kick"), secret);
    EXPECT_EQ(filesHolding(secret), std::vector<std::string>{});
}

TEST_F(SecretServiceTest, LockedKeyringRefusesEveryCallAndKeepsTheItem) {
    REQUIRE_MODE("keyring");
    vault.write("kick-token", "kick");
    {
        // The inner scope ends the lock before the last read, which needs the keyring open again.
        LockedDefaultCollection lock;
        ASSERT_TRUE(lock.locked());
        const std::string text = "Keyring access failed (" + std::to_string(secretStatus::kDenied) +
                                 "). Check this app\u2019s keyring permission.";
        // Covers reading, replacing and removing an item that exists, and creating one that does
        // not; a locked collection has to refuse all of them with the same status.
        const std::function<void()> calls[] = {
            [&] { vault.read("kick"); },
            [&] { vault.string("kick"); },
            [&] { vault.write("other-token", "kick"); },
            [&] { vault.write("new-token", "facebook.789"); },
            [&] { vault.remove("kick"); },
        };
        for (const auto& call : calls) {
            try {
                call();
                ADD_FAILURE() << "expected a VaultError";
            } catch (const VaultError& e) {
                EXPECT_EQ(e.status(), secretStatus::kDenied);
                EXPECT_EQ(e.what(), text);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "expected a VaultError, got: " << e.what();
            }
        }
        // The search lists locked items too, so the counts can be taken while the lock holds:
        // "kick" was not removed and "facebook.789" was not created.
        EXPECT_EQ(itemCount("kick"), 1u);
        EXPECT_EQ(itemCount("facebook.789"), 0u);
        // Nothing stored under the account: still missing, not refused.
        EXPECT_EQ(vault.read("never-written"), std::nullopt);
        EXPECT_NO_THROW(vault.remove("never-written"));
    }
    EXPECT_EQ(vault.read("kick"), "kick-token");
}

TEST_F(SecretServiceTest, WithoutSecretServiceEveryCallFailsAndNothingIsWritten) {
    REQUIRE_MODE("none");
    const auto secret = uniqueSecret();
    // The text carries the status, so comparing it also checks that the failure is reported as an
    // unavailable service and not as a refused one.
    const std::string text = "Keyring access failed (" + std::to_string(secretStatus::kUnavailable) +
                             "). Check this app\u2019s keyring permission.";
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
    // Both writes carried the secret, so an empty result shows that neither fell back to a file
    // under the wrapper's root.
    EXPECT_EQ(filesHolding(secret), std::vector<std::string>{});
}

} // namespace
} // namespace skyvane
