/*
 * Delivers each notification on the posting thread, to the observers registered under its name
 * when the post began. One mutex guards the list and is released before each callback, so a
 * callback may itself post, add or remove. An observer added during a post hears the next one
 * first.
 */
#include "Platform/Host/NotificationCenter.h"

#include <algorithm>

namespace host
{
NotificationCenter::ObserverID NotificationCenter::AddObserver(const std::string& name, Observer observer)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const ObserverID id = m_NextID++;
    // Shared, so that an observer which removes itself while running stays alive until Post drops
    // its snapshot.
    m_Entries.push_back({id, name, std::make_shared<Observer>(std::move(observer))});
    return id;
}

void NotificationCenter::RemoveObserver(ObserverID id)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Entries.erase(std::remove_if(m_Entries.begin(), m_Entries.end(), [id](const Entry& e) { return e.id == id; }),
                    m_Entries.end());
}

void NotificationCenter::Post(const std::string& name, const nlohmann::json* userInfo)
{
    // Observers are called outside the lock, from a snapshot; one removed meanwhile is skipped.
    std::vector<std::pair<ObserverID, std::shared_ptr<Observer>>> targets;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const Entry& entry : m_Entries)
            if (entry.name == name)
                targets.emplace_back(entry.id, entry.observer);
    }
    // The name is copied but userInfo is just pointed to; an observer that needs it after the call
    // has to copy it.
    const Notification notification{name, userInfo};
    for (const auto& [id, observer] : targets)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            const bool stillObserving =
                std::any_of(m_Entries.begin(), m_Entries.end(), [id = id](const Entry& e) { return e.id == id; });
            if (!stillObserving)
                continue;
        }
        (*observer)(notification);
    }
}

NotificationCenter& DefaultNotificationCenter()
{
    static NotificationCenter center;
    return center;
}
} // namespace host
