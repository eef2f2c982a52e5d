#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host
{
struct Notification
{
    std::string name;
    const nlohmann::json* userInfo;   // a JSON object, or null when the poster gave none
};

// Named notifications delivered synchronously, on the posting thread, to every observer of that
// name in the order they were added. Observers may add and remove observers while being called.
class NotificationCenter
{
public:
    using Observer = std::function<void(const Notification&)>;
    using ObserverID = uint64_t;

    ObserverID AddObserver(const std::string& name, Observer observer);
    void RemoveObserver(ObserverID id);
    void Post(const std::string& name, const nlohmann::json* userInfo = nullptr);

private:
    struct Entry
    {
        ObserverID id;
        std::string name;
        std::shared_ptr<Observer> observer;
    };

    std::mutex m_Mutex;
    std::vector<Entry> m_Entries;
    ObserverID m_NextID = 1;
};

NotificationCenter& DefaultNotificationCenter();
} // namespace host
