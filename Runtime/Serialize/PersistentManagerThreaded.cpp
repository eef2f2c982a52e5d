// The persistent manager's loading-thread half: objects read unregistered on the loading thread, kept
// in load order, and handed to the main thread within a time budget, all at once, or through an awake
// queue.

#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Serialize/ObjectAwakeQueue.h"
#include "Runtime/Serialize/PersistentManager.h"

#include <algorithm>
#include <chrono>

namespace
{
    // The loading thread's pause between its checks for an emptied list.
    constexpr double kIntegrationCheckPause = 0.1;

    double MonotonicSeconds()
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    void Step(LoadProgress* progress)
    {
        if (progress != nullptr)
            progress->Step();
    }
}

// Callers hold the main lock. The thread-load lock is taken only for short updates of the record,
// so the main thread can integrate earlier records while this one is read; erasing those leaves
// this list iterator valid.
Object* PersistentManager::ReadThreadedRecord(SerializedFile& file, const SerializedReference& reference, int instanceID,
                                           bool persistent)
{
    ThreadLoadedList::iterator record;
    {
        Mutex::AutoLock lock(m_ThreadLoadLock);
        // The place in the list is fixed before the read: if object A pulls in B on the way, B
        // finishes first but stays behind A, and integration in list order waits for A.
        record = m_ThreadLoaded.insert(m_ThreadLoaded.end(), ThreadLoadedObject{instanceID, nullptr, false});
        m_ThreadLoadedIndex[instanceID] = record;
        m_ThreadLoadedCount.store(m_ThreadLoadedIndex.size(), std::memory_order_release);
    }
    // The object is made, and shown in its record, before its fields are read: a field that refers back to
    // it, from the object itself or from an object read on the way, finds it there instead of reading it
    // a second time into a second object of the same instance ID.
    Object* object = nullptr;
    const int classID = file.IsAvailable(reference.localID) ? file.GetClassIDForObject(reference.localID) : 0;
    if (classID != 0)
        object = ProduceObject(classID, instanceID, kMemBaseObject, kCreateObjectFromNonMainThread);
    // A big-endian file's objects are not read: they keep what their constructor and reset give them.
    if (object != nullptr && file.IsBigEndian())
        object->ResetToDefaults();
    const bool madeHere = object != nullptr;
    if (madeHere)
    {
        Mutex::AutoLock lock(m_ThreadLoadLock);
        record->object = object;
    }
    ReadObjectFromFile(file, reference, instanceID, kCreateObjectFromNonMainThread, persistent, object);
    if (object != nullptr)
        object->PostLoadThreaded();
    bool ready = false;
    {
        // The object is stored again because the read takes it by reference and may have set it.
        // The flag is read under the lock that FinishThreadedIntegration holds when setting it:
        // either integration is seen as allowed and this method signals, or that method's own
        // signal comes after the record is finished.
        Mutex::AutoLock lock(m_ThreadLoadLock);
        record->object = object;
        record->finished = true;
        ready = m_IntegrationAllowed;
    }
    if (ready)
        if (EventCounter* signal = m_IntegrationSignal.load(std::memory_order_acquire))
            signal->Signal();
    return object;
}

Object* PersistentManager::ReadObjectThreadSafe(int instanceID)
{
    Mutex::AutoLock lock(m_MainLock);
    if (Object* object = FindThreadLoadedObject(instanceID))
        return object;
    SerializedReference reference;
    SerializedFile* file = nullptr;
    if (!FindLoadable(instanceID, reference, file))
        return nullptr;
    {
        Mutex::AutoLock threadLock(m_ThreadLoadLock);
        // This entry outlasts the record: once the main thread has integrated the object, its
        // index entry is gone, and this set still tells the running batch not to read it again.
        // The batch clears the set at its end.
        m_Loading.insert(instanceID);
    }
    // An ID in the active range belongs to a fresh-range load, so the object is read as not
    // persistent, just as LoadFileCompletelyThreaded does for the ones it reads itself.
    return ReadThreadedRecord(*file, reference, instanceID, !m_Remapper.IsInActiveRange(instanceID));
}

// The index is checked first and the registry second. IntegrateRecordAndUnlock moves an object
// from the one to the other under the thread-load lock, so an object integrated between the two
// checks has already been zeroed by the first; the reverse order could miss it in both.
void PersistentManager::ZeroLoadedIDs(int* instanceIDs, int count)
{
    {
        Mutex::AutoLock lock(m_ThreadLoadLock);
        for (int i = 0; i < count; ++i)
            if (m_ThreadLoadedIndex.count(instanceIDs[i]) != 0)
                instanceIDs[i] = 0;
    }
    LockObjectRegistry();
    RemoveLoadedInstanceIDs(instanceIDs, count);
    UnlockObjectRegistry();
}

void PersistentManager::LoadObjectsThreaded(const int* instanceIDs, int count, LoadProgress* progress)
{
    if (count <= 0)
        return;
    Mutex::AutoLock lock(m_MainLock);
    std::vector<int> ids(instanceIDs, instanceIDs + count);
    ZeroLoadedIDs(ids.data(), count);
    for (int instanceID : ids)
    {
        SerializedReference reference;
        SerializedFile* file = nullptr;
        // Asked again for each ID, because reading an earlier one may have pulled this one in
        // through a reference.
        if (instanceID != 0 && !IsThreadLoadedOrLoading(instanceID) && FindLoadable(instanceID, reference, file))
            ReadThreadedRecord(*file, reference, instanceID, true);
        // Skipped IDs take a step too, or the progress would stop short of the total.
        Step(progress);
    }
    Mutex::AutoLock threadLock(m_ThreadLoadLock);
    m_Loading.clear();
}

bool PersistentManager::LoadFileCompletelyThreaded(const std::string& path, const int32_t* localIDs, int* instanceIDs,
                                                   int count, bool freshRange, LoadProgress* progress)
{
    Mutex::AutoLock lock(m_MainLock);
    const int fileIndex = InsertPathName(path, true);
    SerializedFile* file = fileIndex >= 0 ? OpenSerializedFile(fileIndex) : nullptr;
    if (file == nullptr)
        return true;

    std::vector<int32_t> allLocalIDs;
    std::vector<int> temporaryIDs;
    if (count == -1)
    {
        file->GetAllLoadableObjectIDs(allLocalIDs);
        localIDs = allLocalIDs.data();
        count = static_cast<int>(allLocalIDs.size());
        // The caller cannot know the count beforehand, so it is added here; with an explicit list
        // the total stays as the caller set it.
        if (progress != nullptr)
            progress->total += static_cast<float>(count);
        temporaryIDs.assign(allLocalIDs.size(), 0);
        instanceIDs = temporaryIDs.data();
    }

    if (freshRange)
    {
        int32_t largest = 0;
        for (int i = 0; i < count; ++i)
            largest = std::max(largest, localIDs[i]);
        // Each object gets first + 2 x its local ID, so gaps between local IDs stay gaps. With a
        // highest ID of 100 and local IDs 1 and 3, first is 102, last is 108 and the objects get
        // 104 and 108.
        const int first = m_Remapper.GetHighestInstanceID() + 2;
        const int last = first + 2 * largest;
        m_Remapper.SetHighestInstanceID(last);
        m_Remapper.SetActiveRange(first, last, fileIndex);
        for (int i = 0; i < count; ++i)
            instanceIDs[i] = first + 2 * localIDs[i];
    }
    else
    {
        for (int i = 0; i < count; ++i)
            instanceIDs[i] = m_Remapper.SerializedReferenceToInstanceID({fileIndex, localIDs[i]});
        ZeroLoadedIDs(instanceIDs, count);
    }

    for (int i = 0; i < count; ++i)
    {
        if (instanceIDs[i] != 0 && !IsThreadLoadedOrLoading(instanceIDs[i]))
            ReadThreadedRecord(*file, {fileIndex, localIDs[i]}, instanceIDs[i], !freshRange);
        Step(progress);
    }

    {
        Mutex::AutoLock threadLock(m_ThreadLoadLock);
        m_Loading.clear();
    }
    if (freshRange)
        m_Remapper.ClearActiveRange();
    return false;
}

// Must run off the main thread and without the main lock: the loop ends only when the main thread
// has emptied the list, and the PostLoad calls made there may need that lock.
void PersistentManager::FinishThreadedIntegration()
{
    uint64_t passes = 0;
    {
        Mutex::AutoLock lock(m_ThreadLoadLock);
        m_IntegrationAllowed = true;
        // The count is taken before the list is checked, so a pass that ends in between shows as a
        // change and is not waited for.
        passes = m_IntegrationPasses.GetCount();
    }
    if (EventCounter* signal = m_IntegrationSignal.load(std::memory_order_acquire))
        signal->Signal();
    // The main thread takes the objects in its next pass; checking before that pass has run would only
    // find them all still there and sleep a whole pause for nothing.
    if (HasThreadedObjectsToIntegrate())
        m_IntegrationPasses.WaitForChange(passes, kIntegrationCheckPause);
    while (HasThreadedObjectsToIntegrate())
        Thread::Sleep(kIntegrationCheckPause);
    Mutex::AutoLock lock(m_ThreadLoadLock);
    m_IntegrationAllowed = false;
}

// The record is destroyed here, so a caller that needs its object must copy the pointer
// beforehand, as ActivateThreadLoadedObject does.
void PersistentManager::IntegrateRecordAndUnlock(ThreadLoadedList::iterator record)
{
    Object* object = record->object;
    m_ThreadLoadedIndex.erase(record->instanceID);
    m_ThreadLoadedCount.store(m_ThreadLoadedIndex.size(), std::memory_order_release);
    m_ThreadLoaded.erase(record);
    if (object != nullptr)
        Object::RegisterInstanceIDLocked(object);
    // PostLoad may load further objects through the main lock: the thread-load lock must be free.
    m_ThreadLoadLock.Unlock();
    if (object != nullptr)
    {
        object->CheckConsistency();
        object->PostLoad(kDidLoadThreaded);
    }
}

// The signal comes after the pass has let go of the lock. A pass that found the list empty or its
// head unfinished signals too, since it has also had its turn.
void PersistentManager::IntegrateThreadedObjects(float timeLimitSeconds)
{
    if (IntegrateThreadedObjectsPass(timeLimitSeconds))
        m_IntegrationPasses.Signal();
}

bool PersistentManager::IntegrateThreadedObjectsPass(float timeLimitSeconds)
{
    // Only try-locks: the main thread never waits for the loading thread.
    if (!m_IntegrationAllowed || !m_ThreadLoadLock.TryLock())
        return false;
    // The flag is tested again under the lock because FinishThreadedIntegration clears it while
    // holding that lock.
    if (m_ThreadLoaded.empty() || !m_IntegrationAllowed)
    {
        m_ThreadLoadLock.Unlock();
        return true;
    }
    const double start = MonotonicSeconds();
    for (;;)
    {
        ThreadLoadedList::iterator head = m_ThreadLoaded.begin();
        if (!head->finished)
        {
            ReportError("Stalling Integration because ThreadAwake for object is not completed", __LINE__);
            m_ThreadLoadLock.Unlock();
            return true;
        }
        IntegrateRecordAndUnlock(head);
        if (!m_IntegrationAllowed || !m_ThreadLoadLock.TryLock())
            return true;
        // The budget is checked after a record, so a finished head is integrated even with a limit
        // of 0. With a limit of 0.004 and records taking 0.003 seconds each, two are integrated:
        // 0.003 is within the limit, 0.006 is past it.
        if (m_ThreadLoaded.empty() || MonotonicSeconds() - start > timeLimitSeconds)
        {
            m_ThreadLoadLock.Unlock();
            return true;
        }
    }
}

// Takes one object out of turn, wherever it stands in the list. Null means no record, an
// unfinished one, or a finished one that received no object; the last is removed all the same.
Object* PersistentManager::ActivateThreadLoadedObject(int instanceID)
{
    // Every object read on the main thread asks first; with nothing thread-loaded the lock is not needed.
    if (m_ThreadLoadedCount.load(std::memory_order_acquire) == 0)
        return nullptr;
    m_ThreadLoadLock.Lock();
    auto found = m_ThreadLoadedIndex.find(instanceID);
    if (found == m_ThreadLoadedIndex.end())
    {
        m_ThreadLoadLock.Unlock();
        return nullptr;
    }
    if (!found->second->finished)
    {
        m_ThreadLoadLock.Unlock();
        ReportError("Internal thread activation error. Activating object that has not been fully thread loaded.", __LINE__);
        return nullptr;
    }
    Object* object = found->second->object;
    IntegrateRecordAndUnlock(found->second);
    return object;
}

// Call this only when no threaded read is under way: the finished flag is not consulted, and
// ReadThreadedRecord keeps an iterator to its record until the read ends, which the clear would
// invalidate. The objects leave here unregistered.
void PersistentManager::CopyThreadedObjectsToAwakeQueue(ObjectAwakeQueue& queue)
{
    Mutex::AutoLock lock(m_ThreadLoadLock);
    queue.Reserve(m_ThreadLoaded.size());
    for (const ThreadLoadedObject& record : m_ThreadLoaded)
        if (record.object != nullptr)
            queue.Add(*record.object);
    m_ThreadLoaded.clear();
    m_ThreadLoadedIndex.clear();
    m_ThreadLoadedCount.store(0, std::memory_order_release);
}

void PersistentManager::IntegrateAllThreadedObjects()
{
    ObjectAwakeQueue queue;
    queue.Init(kMemTempAlloc);
    CopyThreadedObjectsToAwakeQueue(queue);
    // Registration of the whole queue comes before the first awake, so an object that looks up
    // another one from the batch while awaking can find it.
    queue.RegisterInstanceIDs();
    queue.AwakeAllSortedByInstanceID(kDidLoadThreaded);
}

void PersistentManager::AwakeQueuedObjects(ObjectAwakeQueue& queue)
{
    queue.AwakeAllSortedByInstanceID(kDidLoadThreaded);
}

// Null means either no record or a record whose object has not been made yet. A returned object
// may still be having its fields read.
Object* PersistentManager::FindThreadLoadedObject(int instanceID)
{
    Mutex::AutoLock lock(m_ThreadLoadLock);
    auto found = m_ThreadLoadedIndex.find(instanceID);
    return found != m_ThreadLoadedIndex.end() ? found->second->object : nullptr;
}

bool PersistentManager::IsThreadLoadedOrLoading(int instanceID)
{
    Mutex::AutoLock lock(m_ThreadLoadLock);
    return m_ThreadLoadedIndex.count(instanceID) != 0 || m_Loading.count(instanceID) != 0;
}

// Unfinished records count too, so FinishThreadedIntegration also waits for those.
bool PersistentManager::HasThreadedObjectsToIntegrate()
{
    Mutex::AutoLock lock(m_ThreadLoadLock);
    return !m_ThreadLoaded.empty();
}

bool PersistentManager::HasThreadedObjectsReadyToIntegrate()
{
    Mutex::AutoLock lock(m_ThreadLoadLock);
    return m_IntegrationAllowed && !m_ThreadLoaded.empty() && m_ThreadLoaded.front().finished;
}
