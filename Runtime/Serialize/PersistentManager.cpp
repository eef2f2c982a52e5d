#include "Runtime/Serialize/PersistentManager.h"

#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Serialize/ObjectAwakeQueue.h"

#include <algorithm>
#include <new>

namespace
{
    const uint64_t kFileBlockSize = 7168;
    const int kDefaultCacheBlocks = 2;
    const int kFirstFileBackedInstanceID = 10000;

    PersistentManager* gPersistentManager = nullptr;

    template<class T, class... Arguments>
    T* NewObject(MemoryLabel label, Arguments&&... arguments)
    {
        void* storage = NewWithLabel(sizeof(T), label, true, alignof(T), "", __LINE__);
        return new (storage) T(std::forward<Arguments>(arguments)...);
    }

    template<class T>
    void DeleteObject(T* object, MemoryLabel label)
    {
        if (object == nullptr)
            return;
        object->~T();
        DeleteWithLabel(object, label);
    }

    bool LessCaseInsensitive(const std::pair<std::string, std::string>& entry, const std::string& path)
    {
        return StrICmp(entry.first.c_str(), path.c_str()) < 0;
    }
}

void LoadProgress::Step()
{
    done = std::min(done + 1, total);
    if (output != nullptr)
        output->store(total == 0 ? 1.0f : done * scale / total, std::memory_order_release);
}

bool IsBuiltinResourceFileName(const std::string& path)
{
    static const char* const kBuiltinNames[] = {"library/vorna default resources", "library/vorna_web_old",
                                                "library/vorna editor resources"};
    for (const char* name : kBuiltinNames)
        if (StrICmp(path.c_str(), name) == 0)
            return true;
    return false;
}

// ---- File-ID tables

bool PersistentManager::FileIDTable::Find(int key, int& value) const
{
    auto found = std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
                                  [](const std::pair<int, int>& entry, int k) { return entry.first < k; });
    if (found == m_Entries.end() || found->first != key)
        return false;
    value = found->second;
    return true;
}

void PersistentManager::FileIDTable::Set(int key, int value)
{
    auto found = std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
                                  [](const std::pair<int, int>& entry, int k) { return entry.first < k; });
    if (found != m_Entries.end() && found->first == key)
        found->second = value;
    else
        m_Entries.insert(found, {key, value});
}

// ---- Life

PersistentManager::PersistentManager(int cacheBlocksPerFile)
    : m_CacheBlocks(cacheBlocksPerFile)
    , m_IntegrationAllowed(false)
{
}

PersistentManager::~PersistentManager()
{
    Mutex::AutoLock lock(m_MainLock);
    {
        // Objects read on the loading thread that nobody integrated are known to no one else: they
        // were never registered, so they are freed without touching the registry.
        Mutex::AutoLock threadLock(m_ThreadLoadLock);
        for (const ThreadLoadedObject& record : m_ThreadLoaded)
            if (record.object != nullptr)
                DeleteObjectWithLabel(record.object);
        m_ThreadLoaded.clear();
        m_ThreadLoadedIndex.clear();
        m_ThreadLoadedCount.store(0, std::memory_order_release);
    }
    for (size_t i = 0; i < m_Streams.size(); ++i)
        DestroyFile(static_cast<int>(i));
}

void PersistentManager::AddFileSlot()
{
    m_Streams.push_back(nullptr);
    m_GlobalToLocal.emplace_back();
    m_LocalToGlobal.emplace_back();
}

PersistentManager* GetPersistentManager()
{
    return gPersistentManager;
}

void CreatePersistentManager()
{
    if (gPersistentManager != nullptr)
        return;
    gPersistentManager = NewObject<PathNamePersistentManager>(kMemManager, kDefaultCacheBlocks);
    gObjectLoader.Install(gPersistentManager);
}

void DestroyPersistentManager()
{
    if (gPersistentManager == nullptr)
        return;
    gObjectLoader.Install(nullptr);
    DeleteObject(gPersistentManager, kMemManager);
    gPersistentManager = nullptr;
}

// ---- Paths and files

void PersistentManager::RemapPathName(const std::string& path, const std::string& replacement)
{
    auto found = std::lower_bound(m_PathRemap.begin(), m_PathRemap.end(), path, LessCaseInsensitive);
    const bool present = found != m_PathRemap.end() && StrICmp(found->first.c_str(), path.c_str()) == 0;
    if (replacement.empty())
    {
        if (present)
            m_PathRemap.erase(found);
    }
    else if (!present)
        m_PathRemap.insert(found, {path, replacement});
}

SerializedFile* PersistentManager::OpenSerializedFile(int fileIndex)
{
    if (fileIndex < 0 || static_cast<size_t>(fileIndex) >= m_Streams.size())
        return nullptr;
    if (m_Streams[fileIndex] != nullptr)
        return m_Streams[fileIndex];
    const std::string path = PathIndexToPathName(fileIndex);
    if (path.empty())
        return nullptr;

    auto remap = std::lower_bound(m_PathRemap.begin(), m_PathRemap.end(), path, LessCaseInsensitive);
    const std::string resolved = remap != m_PathRemap.end() && StrICmp(remap->first.c_str(), path.c_str()) == 0
                                     ? remap->second
                                     : PathToAbsolutePath(path);
    if (!IsFileCreated(resolved))
        return nullptr;

    const uint32_t options = IsBuiltinResourceFileName(path) ? uint32_t(SerializedFileOptions::BuiltinResources) : 0u;
    SerializedFile* file = NewObject<SerializedFile>(kMemSerialization);
    ResourceImage* images[kResourceImageSlotCount] = {nullptr, nullptr, nullptr};
    for (int slot = 0; slot < kResourceImageSlotCount; ++slot)
    {
        const std::string imagePath = resolved + "." + GetResourceImageExtension(slot);
        if (IsFileCreated(imagePath))
            images[slot] = NewObject<ResourceImage>(kMemResource, imagePath, slot == kResourceImageStreamed);
    }
    if (!file->InitializeRead(resolved, images, kFileBlockSize, static_cast<uint64_t>(m_CacheBlocks), options, 0))
    {
        DeleteObject(file, kMemSerialization);
        return nullptr;
    }
    m_Streams[fileIndex] = file;
    RegisterExternalReferences(fileIndex);
    return file;
}

bool PersistentManager::IsAcceptableExternalPath(const std::string& path)
{
    // The names come from the file, which may have been downloaded: they may name memory files, or
    // files inside the data folder (relative paths resolve there), and nothing else.
    if (IsMemoryFileRegistered(path))
        return true;
    if (path.empty() || path[0] == '/')
        return false;
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

void PersistentManager::RegisterExternalReferences(int fileIndex)
{
    SerializedFile& file = *m_Streams[fileIndex];
    for (size_t n = 1; n <= file.GetExternalReferenceCount(); ++n)
    {
        const ExternalReference& reference = file.GetExternalReference(n - 1);
        if (!IsAcceptableExternalPath(reference.pathName))
        {
            // Left unmapped: references through this file ID read as null.
            const std::string message = FormatToString("Ignoring external reference '%s' of file '%s': only files in the data folder or loaded from memory can be referenced.",
                                                       reference.pathName.c_str(), PathIndexToPathName(fileIndex).c_str());
            ReportError(message.c_str(), __LINE__);
            continue;
        }
        const int global = InsertPathName(reference, true);
        if (global < 0)
            continue;
        m_GlobalToLocal[fileIndex].Set(global, static_cast<int>(n));
        m_LocalToGlobal[fileIndex].Set(static_cast<int>(n), global);
    }
    m_GlobalToLocal[fileIndex].Set(fileIndex, 0);
    m_LocalToGlobal[fileIndex].Set(0, fileIndex);
}

void PersistentManager::DestroyFile(int fileIndex)
{
    DeleteObject(m_Streams[fileIndex], kMemSerialization);
    m_Streams[fileIndex] = nullptr;
    m_GlobalToLocal[fileIndex].Clear();
    m_LocalToGlobal[fileIndex].Clear();
}

SerializedFile* PersistentManager::GetSerializedFileByPath(const std::string& path)
{
    return OpenSerializedFile(InsertPathName(path, true));
}

bool PersistentManager::IsFileLoaded(const std::string& path)
{
    Mutex::AutoLock lock(m_MainLock);
    const int fileIndex = InsertPathName(path, false);
    return fileIndex >= 0 && m_Streams[fileIndex] != nullptr;
}

bool PersistentManager::LoadFileFromMemory(const std::string& path, uint8_t** blocks, int32_t baseOffset, uint64_t length)
{
    Mutex::AutoLock lock(m_MainLock);
    const int fileIndex = InsertPathName(path, true);
    if (fileIndex < 0)
        return false;
    // Callers load from memory only while no file is open under the path; never leak one that is.
    DestroyFile(fileIndex);
    const uint32_t options = IsBuiltinResourceFileName(path) ? uint32_t(SerializedFileOptions::BuiltinResources) : 0u;
    SerializedFile* file = NewObject<SerializedFile>(kMemSerialization);
    if (!file->InitializeReadFromMemory(blocks, length, baseOffset, options))
    {
        DeleteObject(file, kMemSerialization);
        return false;
    }
    m_Streams[fileIndex] = file;
    {
        Mutex::AutoLock memoryLock(m_MemoryFileLock);
        m_MemoryFiles.insert(path);
    }
    RegisterExternalReferences(fileIndex);
    return true;
}

bool PersistentManager::IsMemoryFileRegistered(const std::string& path)
{
    Mutex::AutoLock lock(m_MemoryFileLock);
    return m_MemoryFiles.count(path) != 0;
}

void PersistentManager::UnloadFile(const std::string& path)
{
    Mutex::AutoLock lock(m_MainLock);
    const int fileIndex = InsertPathName(path, false);
    if (fileIndex < 0 || m_Streams[fileIndex] == nullptr)
        return;
    DestroyFile(fileIndex);
    Mutex::AutoLock memoryLock(m_MemoryFileLock);
    m_MemoryFiles.erase(path);
}

void PersistentManager::UnloadUnusedSerializedFiles()
{
    Mutex::AutoLock lock(m_MainLock);
    int closed = 0;
    int kept = 0;
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        if (m_Streams[i] == nullptr)
            continue;
        if (m_Streams[i]->IsFromMemory())
            ++kept;
        else
        {
            DestroyFile(static_cast<int>(i));
            ++closed;
        }
    }
    PrintConsole("Unloading %d Unused Serialized files (Serialized files now loaded: %d / Dirty serialized files: %d)\n",
                 closed, kept, 0);
}

// ---- Instance IDs

int PersistentManager::PathAndLocalIDToInstanceID(const std::string& path, int localID)
{
    Mutex::AutoLock lock(m_MainLock);
    const int fileIndex = InsertPathName(path, true);
    return m_Remapper.SerializedReferenceToInstanceID({fileIndex, localID});
}

void PersistentManager::SerializedReferenceToInstanceID(int fileID, int pathID, int& instanceID)
{
    instanceID = 0;
    if (pathID == 0 || m_ActiveFiles.empty())
        return;
    const int active = m_ActiveFiles.back();
    int fileIndex = active;
    if (fileID != 0 && !m_LocalToGlobal[active].Find(fileID, fileIndex))
        return;
    instanceID = m_Remapper.SerializedReferenceToInstanceID({fileIndex, pathID});
}

void PersistentManager::InstanceIDToSerializedReference(int instanceID, int& fileID, int& pathID)
{
    fileID = 0;
    pathID = 0;
    SerializedReference reference;
    if (instanceID == 0 || m_ActiveFiles.empty() || !m_Remapper.InstanceIDToSerializedReference(instanceID, reference))
        return;
    const int active = m_ActiveFiles.back();
    int localFileID = 0;
    if (!m_GlobalToLocal[active].Find(reference.fileIndex, localFileID))
    {
        SerializedFile* file = m_Streams[active];
        if (file == nullptr)
            return;
        file->AddExternalReference(PathIndexToExternalReference(reference.fileIndex));
        localFileID = static_cast<int>(file->GetExternalReferenceCount());
        m_GlobalToLocal[active].Set(reference.fileIndex, localFileID);
        m_LocalToGlobal[active].Set(localFileID, reference.fileIndex);
    }
    fileID = localFileID;
    pathID = reference.localID;
}

bool PersistentManager::FindLoadable(int instanceID, SerializedReference& reference, SerializedFile*& file)
{
    if (!m_Remapper.InstanceIDToSerializedReference(instanceID, reference) || reference.fileIndex == -1)
        return false;
    file = OpenSerializedFile(reference.fileIndex);
    return file != nullptr;
}

void PersistentManager::ReadObjectFromFile(SerializedFile& file, const SerializedReference& reference, int instanceID,
                                           int creationMode, bool persistent, Object*& object)
{
    // An object whose bytes the file could not all deliver is kept with zeros for them: the short read
    // is reported, and the object's other fields are as stored.
    PushActiveFile(reference.fileIndex);
    file.ReadObject(reference.localID, instanceID, creationMode, persistent, object);
    PopActiveFile();
}

Object* PersistentManager::ReadObject(int instanceID)
{
    Mutex::AutoLock lock(m_MainLock);
    if (Object* object = ActivateThreadLoadedObject(instanceID))
        return object;
    SerializedReference reference;
    SerializedFile* file = nullptr;
    if (!FindLoadable(instanceID, reference, file))
        return nullptr;
    Object* object = nullptr;
    ReadObjectFromFile(*file, reference, instanceID, kCreateObjectDefault, true, object);
    if (object != nullptr)
    {
        // The stored fields are repaired first, then the after-load step runs on the repaired ones.
        object->CheckConsistency();
        PostLoadObject(*object, kDidLoadFromDisk);
    }
    return object;
}

bool PersistentManager::ReloadFromDisk(Object* object)
{
    Mutex::AutoLock lock(m_MainLock);
    SerializedReference reference;
    if (!m_Remapper.InstanceIDToSerializedReference(object->GetInstanceID(), reference))
    {
        ReportError("Trying to reload asset from disk that is not stored on disk", __LINE__, object->GetInstanceID());
        return false;
    }
    SerializedFile* file = reference.fileIndex != -1 ? OpenSerializedFile(reference.fileIndex) : nullptr;
    if (file == nullptr)
    {
        ReportError("Trying to reload asset but can't find object on disk", __LINE__, object->GetInstanceID());
        return false;
    }
    ReadObjectFromFile(*file, reference, object->GetInstanceID(), kCreateObjectDefault, true, object);
    object->CheckConsistency();
    PostLoadObject(*object, kDidLoadFromDisk);
    return true;
}

bool PersistentManager::IsObjectAvailable(int instanceID)
{
    if (IsThreadLoadedOrLoading(instanceID))
        return true;
    Mutex::AutoLock lock(m_MainLock);
    SerializedReference reference;
    SerializedFile* file = nullptr;
    if (!FindLoadable(instanceID, reference, file) || !file->IsAvailable(reference.localID))
        return false;
    const ClassInfo* info = GetClassInfo(file->GetClassIDForObject(reference.localID));
    return info != nullptr && !info->isAbstract;
}

void PersistentManager::MakeObjectUnpersistent(int instanceID, int mode)
{
    Object* object = FindObjectInRegistry(instanceID);
    if (object != nullptr && !object->IsPersistent())
        return;
    Mutex::AutoLock lock(m_MainLock);
    if (mode == 1)
    {
        SerializedReference reference;
        SerializedFile* file = nullptr;
        if (FindLoadable(instanceID, reference, file))
            file->MarkObjectDestroyed(reference.localID);
    }
    m_Remapper.RemoveInstanceID(instanceID);
    if (object != nullptr)
        object->SetIsPersistent(false);
}

void PersistentManager::SetupInstanceIDCounters()
{
    Mutex::AutoLock lock(m_MainLock);
    if (m_Remapper.GetHighestInstanceID() < kFirstFileBackedInstanceID)
        m_Remapper.SetHighestInstanceID(kFirstFileBackedInstanceID);
    ClampInstanceIDCounter();
}

// ---- Path names

PathNamePersistentManager::PathNamePersistentManager(int cacheBlocksPerFile)
    : PersistentManager(cacheBlocksPerFile)
{
}

int PathNamePersistentManager::InsertPathName(const ExternalReference& reference, bool create)
{
    return InsertPathName(reference.pathName, create);
}

bool PathNamePersistentManager::PathLess::operator()(const std::string& a, const std::string& b) const
{
    return StrICmp(a.c_str(), b.c_str()) < 0;
}

int PathNamePersistentManager::InsertPathName(const std::string& path, bool create)
{
    if (m_LastIndex >= 0 && path == m_LastPath)
        return m_LastIndex;
    auto found = m_IndexByPath.find(path);
    if (found != m_IndexByPath.end())
    {
        m_LastPath = path;
        m_LastIndex = found->second;
        return found->second;
    }
    if (!create)
        return -1;
    const int fileIndex = static_cast<int>(m_Paths.size());
    m_IndexByPath.emplace(path, fileIndex);
    m_Paths.push_back(path);
    AddFileSlot();
    return fileIndex;
}

std::string PathNamePersistentManager::PathIndexToPathName(int fileIndex)
{
    return fileIndex >= 0 && static_cast<size_t>(fileIndex) < m_Paths.size() ? m_Paths[fileIndex] : std::string();
}

ExternalReference PathNamePersistentManager::PathIndexToExternalReference(int fileIndex)
{
    ExternalReference reference;
    reference.pathName = PathIndexToPathName(fileIndex);
    return reference;
}
