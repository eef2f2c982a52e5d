#pragma once

// The desktop's secret service (the keyring that a desktop session runs on its session bus), where one
// runs: secrets are kept by it, encrypted under the user's login, instead of in a file of the app's
// container. Each secret is filed under two attributes, the store it belongs to (the path of the
// container's credential store, so that containers stay apart) and the account.

#include "Platform/Base/Status.h"

#include <memory>
#include <optional>
#include <string>

namespace host
{
class SecretService
{
public:
    // The service of the session bus named by DBUS_SESSION_BUS_ADDRESS; null where no bus is named or no
    // secret service answers on it (a headless machine). A bus is never started for it.
    static std::unique_ptr<SecretService> Connect();
    ~SecretService();
    SecretService(const SecretService&) = delete;
    SecretService& operator=(const SecretService&) = delete;

    // The secret, nothing when there is none; kReadFailed with the service's reason when it cannot answer.
    std::optional<std::string> Lookup(const std::string& store, const std::string& account,
                                      platform::Status& status) const;
    [[nodiscard]] platform::Status Store(const std::string& store, const std::string& account,
                                         const std::string& secret) const;
    [[nodiscard]] platform::Status Clear(const std::string& store, const std::string& account) const;

private:
    struct Connection;
    explicit SecretService(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> m_Connection;
};

// The session's service, connected once per process; null where none runs.
SecretService* SessionSecretService();
} // namespace host
