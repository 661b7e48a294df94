#include "SkyvaneApp/Desktop/LibsecretStore.h"

// For the search by object paths, which tells unlocked from locked items in one call.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>
#include <memory>

namespace skyvane {

namespace {

constexpr const char* kSchemaName = "com.mossgateapplications.skyvane";
constexpr const char* kContentType = "application/octet-stream";

const SecretSchema* schema() {
    static const SecretSchema s = [] {
        SecretSchema value{};
        value.name = kSchemaName;
        value.flags = SECRET_SCHEMA_NONE;
        value.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        value.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return value;
    }();
    return &s;
}

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct TableUnref {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct ValueUnref {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};
struct ObjectUnref {
    void operator()(SecretService* s) const { g_object_unref(s); }
};
struct ItemsFree {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
struct PathsFree {
    void operator()(gchar** paths) const { g_strfreev(paths); }
};

int statusOf(const GError* error) {
    if (error->domain == SECRET_ERROR) {
        if (error->code == SECRET_ERROR_IS_LOCKED)
            return secretStatus::kDenied;
        if (error->code == SECRET_ERROR_NO_SUCH_OBJECT)
            return secretStatus::kUnavailable; // no default collection
        return secretStatus::kFailed;
    }
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_UNKNOWN_METHOD:
        case G_DBUS_ERROR_UNKNOWN_OBJECT:
        case G_DBUS_ERROR_UNKNOWN_INTERFACE:
            return secretStatus::kUnavailable;
        case G_DBUS_ERROR_ACCESS_DENIED:
        case G_DBUS_ERROR_AUTH_FAILED:
            return secretStatus::kDenied;
        default:
            return secretStatus::kFailed;
        }
    }
    if (error->domain == G_IO_ERROR) {
        if (error->code == G_IO_ERROR_CANCELLED)
            return secretStatus::kDenied; // a dismissed prompt
        if (error->code == G_IO_ERROR_DBUS_ERROR)
            return secretStatus::kFailed;  // a remote error without a known name
        return secretStatus::kUnavailable; // no session bus to connect to
    }
    return secretStatus::kFailed;
}

[[noreturn]] void fail(GError* raw) {
    std::unique_ptr<GError, ErrorFree> error(raw);
    throw SecretStoreError(error ? statusOf(error.get()) : secretStatus::kFailed);
}

std::unique_ptr<SecretService, ObjectUnref> service() {
    GError* error = nullptr;
    SecretService* s = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!s)
        fail(error);
    return std::unique_ptr<SecretService, ObjectUnref>(s);
}

// The strings must outlive the table: it holds their pointers only.
std::unique_ptr<GHashTable, TableUnref> attributes(const std::string& serviceName,
                                                   const std::string& account) {
    GHashTable* t = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(t, const_cast<char*>("service"), const_cast<char*>(serviceName.c_str()));
    g_hash_table_insert(t, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
    return std::unique_ptr<GHashTable, TableUnref>(t);
}

// Whether any item matches, locked ones included; nothing is unlocked and no prompt shown.
bool anyItem(SecretService* s, GHashTable* attrs) {
    GError* error = nullptr;
    std::unique_ptr<GList, ItemsFree> items(
        secret_service_search_sync(s, schema(), attrs, SECRET_SEARCH_ALL, nullptr, &error));
    if (error)
        fail(error);
    return items != nullptr;
}

} // namespace

// One search tells a missing item (the usual answer while a platform is not connected, asked on
// every check) from a locked one without a second round trip; an unlocked one then costs one more.
std::optional<std::string> LibsecretStore::read(const std::string& serviceName,
                                                const std::string& account) const {
    const auto s = service();
    const auto attrs = attributes(serviceName, account);
    GError* error = nullptr;
    gchar** unlockedPaths = nullptr;
    gchar** lockedPaths = nullptr;
    const gboolean searched = secret_service_search_for_dbus_paths_sync(
        s.get(), schema(), attrs.get(), nullptr, &unlockedPaths, &lockedPaths, &error);
    const std::unique_ptr<gchar*, PathsFree> unlocked(unlockedPaths), locked(lockedPaths);
    if (!searched || error)
        fail(error);
    if (!unlocked || !unlocked.get()[0]) {
        if (locked && locked.get()[0])
            throw SecretStoreError(secretStatus::kDenied);
        return std::nullopt;
    }
    std::unique_ptr<SecretValue, ValueUnref> value(
        secret_service_get_secret_for_dbus_path_sync(s.get(), unlocked.get()[0], nullptr, &error));
    if (error)
        fail(error);
    if (!value)
        return std::nullopt; // removed between the search and the read
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return std::string(bytes ? bytes : "", bytes ? length : 0);
}

void LibsecretStore::write(const std::string& serviceName, const std::string& account,
                           std::string_view bytes) {
    const auto s = service();
    const auto attrs = attributes(serviceName, account);
    // secret_value_new copies the bytes; it needs a non-null pointer even for zero bytes.
    std::unique_ptr<SecretValue, ValueUnref> value(
        secret_value_new(bytes.empty() ? "" : bytes.data(), static_cast<gssize>(bytes.size()), kContentType));
    const std::string label = "Skyvane: " + account;
    GError* error = nullptr;
    if (!secret_service_store_sync(s.get(), schema(), attrs.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                   value.get(), nullptr, &error))
        fail(error);
}

void LibsecretStore::remove(const std::string& serviceName, const std::string& account) {
    const auto s = service();
    const auto attrs = attributes(serviceName, account);
    GError* error = nullptr;
    // Clearing skips locked items without an error, so what is left decides: nothing left is
    // success, a remaining (locked) item is a refusal.
    if (!secret_service_clear_sync(s.get(), schema(), attrs.get(), nullptr, &error) && error)
        fail(error);
    if (anyItem(s.get(), attrs.get()))
        throw SecretStoreError(secretStatus::kDenied);
}

} // namespace skyvane
