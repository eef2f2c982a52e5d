/*
 * Stores, finds and removes credentials through libsecret's blocking calls. Connect proves that a
 * service answers before it hands out an object, so the other methods can rely on a non-null
 * service handle. Lookup, Store and Clear each build the same two attributes under one schema,
 * which is how a secret written by one is found by the others. Errors from the library become a
 * Status carrying the service's own reason.
 */
#include "Platform/Host/SecretService.h"

#include <cstdlib>
#include <mutex>

#include <libsecret/secret.h>

namespace host
{
namespace
{
// Every call must use this same schema: its name is matched along with the attributes, so changing
// the name or an attribute would leave secrets already stored unfound.
const SecretSchema* CredentialSchema()
{
    static const SecretSchema schema = [] {
        // Value initialization zeroes the unused attribute slots, and the first one without a name
        // ends the list for libsecret.
        SecretSchema made{};
        made.name = "org.vorna.Credentials";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"store", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &schema;
}

// The service's reason, and the error freed.
std::string TakeReason(GError* error)
{
    // The message belongs to the error, so it is copied before the error is freed.
    std::string reason = error != nullptr && error->message != nullptr ? error->message : "no reason given";
    if (error != nullptr)
        g_error_free(error);
    return reason;
}
} // namespace

// Keeps libsecret's type out of the header; the global ::SecretService is the library's object,
// not this class. It owns one reference, which the destructor of the class gives back.
struct SecretService::Connection
{
    ::SecretService* service = nullptr;
};

SecretService::SecretService(std::unique_ptr<Connection> connection) : m_Connection(std::move(connection)) {}

SecretService::~SecretService()
{
    if (m_Connection->service != nullptr)
        g_object_unref(m_Connection->service);
}

std::unique_ptr<SecretService> SecretService::Connect()
{
    // Checked before the first libsecret call, so that without a named bus no connection is
    // attempted at all.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || *bus == '\0')
        return nullptr;
    GError* error = nullptr;
    ::SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (service == nullptr)
    {
        // Called only to free the error; the reason is dropped because null is the whole answer
        // here.
        TakeReason(error);
        return nullptr;
    }
    // A bus without the service answers only when asked for an item: ask once now.
    GHashTable* probe = secret_attributes_build(CredentialSchema(), "store", "", "account", "", nullptr);
    // Only the error matters, not what is found: an empty result still means that the service
    // answered. The error pointer can be reused because the call above succeeded and left it null.
    GList* found = secret_service_search_sync(service, CredentialSchema(), probe, SECRET_SEARCH_NONE, nullptr, &error);
    g_hash_table_unref(probe);
    g_list_free_full(found, g_object_unref);
    if (error != nullptr)
    {
        TakeReason(error);
        g_object_unref(service);
        return nullptr;
    }
    auto connection = std::make_unique<Connection>();
    connection->service = service;
    return std::unique_ptr<SecretService>(new SecretService(std::move(connection)));
}

std::optional<std::string> SecretService::Lookup(const std::string& store, const std::string& account,
                                                 platform::Status& status) const
{
    GError* error = nullptr;
    GHashTable* attributes =
        secret_attributes_build(CredentialSchema(), "store", store.c_str(), "account", account.c_str(), nullptr);
    SecretValue* value = secret_service_lookup_sync(m_Connection->service, CredentialSchema(), attributes, nullptr, &error);
    g_hash_table_unref(attributes);
    if (error != nullptr)
    {
        status = platform::Status(platform::StatusCode::kReadFailed, "the secret service cannot answer: " + TakeReason(error));
        return std::nullopt;
    }
    status = platform::Status::Ok();
    // No value and no error means that no such secret exists; the Ok status set above lets the
    // caller tell this from a failure.
    if (value == nullptr)
        return std::nullopt;
    gsize length = 0;
    const gchar* text = secret_value_get(value, &length);
    // The text belongs to the value, so it is copied before the unref, and by length, so that zero
    // bytes inside the secret survive.
    std::string secret(text, length);
    secret_value_unref(value);
    return secret;
}

platform::Status SecretService::Store(const std::string& store, const std::string& account,
                                      const std::string& secret) const
{
    GError* error = nullptr;
    GHashTable* attributes =
        secret_attributes_build(CredentialSchema(), "store", store.c_str(), "account", account.c_str(), nullptr);
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    const std::string label = "Vorna: " + account;
    // An item with the same attributes is replaced, so storing again for an account updates its
    // secret. The label is only what a keyring viewer displays and plays no part in lookups.
    const gboolean stored = secret_service_store_sync(m_Connection->service, CredentialSchema(), attributes,
                                                      SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error);
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    if (!stored)
        return platform::Status(platform::StatusCode::kWriteFailed, "the secret service refused the secret: " + TakeReason(error));
    return platform::Status::Ok();
}

platform::Status SecretService::Clear(const std::string& store, const std::string& account) const
{
    GError* error = nullptr;
    GHashTable* attributes =
        secret_attributes_build(CredentialSchema(), "store", store.c_str(), "account", account.c_str(), nullptr);
    secret_service_clear_sync(m_Connection->service, CredentialSchema(), attributes, nullptr, &error);
    g_hash_table_unref(attributes);
    // The error decides, not the call's result, which is also false when there was nothing to
    // remove; clearing an absent secret is therefore Ok.
    if (error != nullptr)
        return platform::Status(platform::StatusCode::kWriteFailed, "the secret service kept the secret: " + TakeReason(error));
    return platform::Status::Ok();
}

SecretService* SessionSecretService()
{
    static std::once_flag once;
    static std::unique_ptr<SecretService> session;
    // A null result is kept as well: a service that starts later is not picked up by this process.
    std::call_once(once, [] { session = SecretService::Connect(); });
    return session.get();
}
} // namespace host
