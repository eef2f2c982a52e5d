#pragma once

#include "Runtime/Core/Objects/ObjectLoader.h"
#include "Runtime/Core/Threads/EventCounter.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Serialize/InstanceIDRemapper.h"
#include "Runtime/Serialize/SerializedFile.h"

#include <atomic>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class ObjectAwakeQueue;

// A caller's progress record for a batch of thread loads: each step advances done by one (up to the
// total) and writes done x scale / total to the output, or 1 when the total is 0. The output may be
// read on another thread while the loads go on.
struct LoadProgress
{
    std::atomic<float>* output = nullptr;
    float scale = 1;
    float total = 0;
    float done = 0;

    void Step();
};

// The owner of every serialized file the engine has opened, and the place where stored objects meet
// live ones: it gives every path a file index, opens files on first use, maps instance IDs to
// (file index, local ID) and reads objects on demand, on the main thread or on the loading thread
// (whose objects the main thread integrates within a time budget).
//
// Locks, always taken in this order: the main lock (files, path tables, file-ID tables, remapper,
// active file stack), the thread-load lock (threaded-loading state), the instance-ID registry's lock.
// The memory-file set has a lock of its own.
class PersistentManager : public ObjectLoader
{
public:
    explicit PersistentManager(int cacheBlocksPerFile);
    ~PersistentManager() override;

    // Path registry, given by the subclass. The insert and lookup operations take no lock: callers
    // hold the main lock.
    virtual int InsertPathName(const ExternalReference& reference, bool create) = 0;
    virtual int InsertPathName(const std::string& path, bool create) = 0;
    virtual std::string PathIndexToPathName(int fileIndex) = 0;
    // The path as an external reference of type 0, as written into another file.
    virtual ExternalReference PathIndexToExternalReference(int fileIndex) = 0;

    void Lock() { m_MainLock.Lock(); }
    void Unlock() { m_MainLock.Unlock(); }

    // Files. RemapPathName and GetSerializedFileByPath take no lock (start-up; callers hold the lock).
    void RemapPathName(const std::string& path, const std::string& replacement);
    SerializedFile* GetSerializedFileByPath(const std::string& path);
    bool IsFileLoaded(const std::string& path);
    // Opens a serialized file held in memory; the block list must outlive it (until UnloadFile).
    bool LoadFileFromMemory(const std::string& path, uint8_t** blocks, int32_t baseOffset, uint64_t length);
    bool IsMemoryFileRegistered(const std::string& path);
    void UnloadFile(const std::string& path);
    void UnloadUnusedSerializedFiles();

    // Instance IDs.
    int PathAndLocalIDToInstanceID(const std::string& path, int localID);
    Object* ReadObject(int instanceID) override;
    // False when the object is not in a file, or its file could not deliver all of its bytes.
    bool ReloadFromDisk(Object* object);
    bool IsObjectAvailable(int instanceID) override;
    void MakeObjectUnpersistent(int instanceID, int mode) override;
    void SetupInstanceIDCounters();
    // Relative to the file on top of the active file stack; no lock of their own (they run inside a
    // read or write that holds the main lock).
    void InstanceIDToSerializedReference(int instanceID, int& fileID, int& pathID) override;
    void SerializedReferenceToInstanceID(int fileID, int pathID, int& instanceID) override;

    InstanceIDRemapper& GetRemapper() { return m_Remapper; }
    // The file whose references are being read or written (callers hold the main lock).
    void PushActiveFile(int fileIndex) { m_ActiveFiles.push_back(fileIndex); }
    void PopActiveFile() { m_ActiveFiles.pop_back(); }

    // Loading thread (or any thread but the main thread).
    Object* ReadObjectThreadSafe(int instanceID) override;
    void LoadObjectsThreaded(const int* instanceIDs, int count, LoadProgress* progress);
    // Count -1 loads every loadable object of the file. A fresh range gives the objects new contiguous
    // IDs that are not entered in the remapper. True when the file cannot be opened.
    bool LoadFileCompletelyThreaded(const std::string& path, const int32_t* localIDs, int* instanceIDs, int count,
                                    bool freshRange, LoadProgress* progress);
    // Waits, without holding a lock, until the main thread has integrated every thread-loaded object,
    // checking the list every 0.1 seconds; the first check comes after the main thread's next integration
    // pass (or one such pause), so that a list that pass empties is found empty.
    void FinishThreadedIntegration();

    // Main thread.
    void IntegrateThreadedObjects(float timeLimitSeconds);
    void IntegrateAllThreadedObjects();
    void CopyThreadedObjectsToAwakeQueue(ObjectAwakeQueue& queue);
    void AwakeQueuedObjects(ObjectAwakeQueue& queue);
    Object* ActivateThreadLoadedObject(int instanceID);

    // Any thread.
    Object* FindThreadLoadedObject(int instanceID);
    bool IsThreadLoadedOrLoading(int instanceID);
    bool HasThreadedObjectsToIntegrate();
    // Whether IntegrateThreadedObjects would integrate something now: integration is allowed and the
    // head of the list is finished.
    bool HasThreadedObjectsReadyToIntegrate();
    // Signalled (any thread) whenever thread-loaded objects become ready to integrate: when integration
    // becomes allowed and when a record finishes while it is allowed. The counter must outlive every
    // loading thread that may signal it; null stops the signals.
    void SetIntegrationSignal(EventCounter* signal) { m_IntegrationSignal.store(signal, std::memory_order_release); }

protected:
    // Called by the subclass whenever it registers a new path: the per-file tables grow with it.
    void AddFileSlot();

private:
    // A sorted array of (key, value) pairs searched by binary search: file IDs are looked up for every
    // reference of every object read.
    class FileIDTable
    {
    public:
        bool Find(int key, int& value) const;
        void Set(int key, int value);
        void Clear() { m_Entries.clear(); }

    private:
        std::vector<std::pair<int, int>> m_Entries;
    };

    struct ThreadLoadedObject
    {
        int instanceID;
        Object* object;
        bool finished;
    };
    typedef std::list<ThreadLoadedObject> ThreadLoadedList;

    SerializedFile* OpenSerializedFile(int fileIndex);
    void RegisterExternalReferences(int fileIndex);
    bool IsAcceptableExternalPath(const std::string& path);
    void DestroyFile(int fileIndex);
    bool FindLoadable(int instanceID, SerializedReference& reference, SerializedFile*& file);
    // With the file on top of the active file stack for the read.
    void ReadObjectFromFile(SerializedFile& file, const SerializedReference& reference, int instanceID,
                            int creationMode, bool persistent, Object*& object);
    // Returns the object the record received.
    Object* ReadThreadedRecord(SerializedFile& file, const SerializedReference& reference, int instanceID, bool persistent);
    void ZeroLoadedIDs(int* instanceIDs, int count);
    // Thread-load lock held on entry, released on return.
    void IntegrateRecordAndUnlock(ThreadLoadedList::iterator record);
    // IntegrateThreadedObjects without the pass count; false when it made no pass (integration not
    // allowed or the lock held elsewhere).
    bool IntegrateThreadedObjectsPass(float timeLimitSeconds);

    std::vector<SerializedFile*> m_Streams;
    std::vector<FileIDTable> m_GlobalToLocal;
    std::vector<FileIDTable> m_LocalToGlobal;
    InstanceIDRemapper m_Remapper;
    std::vector<std::pair<std::string, std::string>> m_PathRemap;  // sorted, case-insensitive
    int m_CacheBlocks;
    std::vector<int> m_ActiveFiles;  // a stack: pushed and popped around every object read
    std::set<std::string> m_MemoryFiles;

    Mutex m_MainLock;
    Mutex m_ThreadLoadLock;
    Mutex m_MemoryFileLock;

    std::atomic<bool> m_IntegrationAllowed;
    std::atomic<EventCounter*> m_IntegrationSignal{nullptr};
    // Moves on at the end of every main-thread integration pass made while integration is allowed.
    EventCounter m_IntegrationPasses;
    ThreadLoadedList m_ThreadLoaded;
    std::map<int, ThreadLoadedList::iterator> m_ThreadLoadedIndex;
    // The index's size, readable without the thread-load lock.
    std::atomic<size_t> m_ThreadLoadedCount{0};
    std::set<int> m_Loading;
};

// The manager that identifies files by path name, compared without regard to ASCII letter case.
class PathNamePersistentManager : public PersistentManager
{
public:
    explicit PathNamePersistentManager(int cacheBlocksPerFile);

    int InsertPathName(const ExternalReference& reference, bool create) override;
    int InsertPathName(const std::string& path, bool create) override;
    std::string PathIndexToPathName(int fileIndex) override;
    ExternalReference PathIndexToExternalReference(int fileIndex) override;

private:
    // Compares without a lower-case copy: every path-based instance ID lookup goes through here.
    struct PathLess
    {
        bool operator()(const std::string& a, const std::string& b) const;
    };

    std::map<std::string, int, PathLess> m_IndexByPath;
    // The last path found, as the caller spelled it: loads ask for one file's objects in a row.
    // Valid for as long as the manager lives, since paths are never unregistered.
    std::string m_LastPath;
    int m_LastIndex = -1;
    std::vector<std::string> m_Paths;
};

// The one manager: created at start-up (it installs itself as the object model's loader), null before
// and after shutdown.
PersistentManager* GetPersistentManager();
void CreatePersistentManager();
void DestroyPersistentManager();

// Whether a path names one of the built-in resource files.
bool IsBuiltinResourceFileName(const std::string& path);
