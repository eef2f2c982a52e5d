#include "Classes/Social/GameCenterDeliveries.h"

#include "Classes/Social/GcLeaderboard.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

#include <deque>
#include <mutex>

namespace
{
struct CallbackQueue
{
    // Recursive: a managed method invoked by the delivery may lead to a new entry on the main thread.
    std::recursive_mutex mutex;
    std::deque<GameCenterCallbackEntry> entries;
};

CallbackQueue& Queue()
{
    static CallbackQueue queue;
    return queue;
}
}  // namespace

void QueueGameCenterCallback(const char* methodName, int32_t code)
{
    CallbackQueue& queue = Queue();
    std::lock_guard<std::recursive_mutex> lock(queue.mutex);
    queue.entries.push_back(GameCenterCallbackEntry{methodName, code});
}

bool DeliverQueuedGameCenterCallback()
{
    CallbackQueue& queue = Queue();
    std::lock_guard<std::recursive_mutex> lock(queue.mutex);
    if (queue.entries.empty())
        return false;
    const GameCenterCallbackEntry entry = queue.entries.front();
    if (entry.methodName != nullptr)
    {
        if (entry.code == kGameCenterCallWithoutArgument)
            InvokeGameCenterPlatform(entry.methodName, nullptr);
        else
            InvokeGameCenterPlatform(entry.methodName, [code = entry.code](ScriptingArguments& arguments) { arguments.AddInt(code); });
    }
    // The entry is the front one still: entries are only ever appended while it runs.
    queue.entries.pop_front();
    return true;
}

size_t QueuedGameCenterCallbackCount()
{
    CallbackQueue& queue = Queue();
    std::lock_guard<std::recursive_mutex> lock(queue.mutex);
    return queue.entries.size();
}

void ClearGameCenterCallbacks()
{
    CallbackQueue& queue = Queue();
    std::lock_guard<std::recursive_mutex> lock(queue.mutex);
    queue.entries.clear();
}
