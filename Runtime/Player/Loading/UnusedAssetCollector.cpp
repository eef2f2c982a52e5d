/*
 * Finds and destroys unreachable engine objects with a collector that lives for one call: it lists
 * the live objects, maps instance IDs to list positions, marks what can be reached and destroys
 * the remainder. The steps must run in that order, since the map holds just what the listing left
 * unmarked and marking resolves references through the map. References found by the remapping
 * transfer, by a registered reader or by the managed scan all end in the same marking routine,
 * which feeds an explicit stack. An object without a list entry can be neither marked nor
 * destroyed.
 */
#include "Runtime/Player/Loading/UnusedAssetCollector.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Player/Component.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/HeldClassIDs.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <vector>

namespace
{
// Positive instance IDs below this are looked up in a direct array; the others in a hash map.
constexpr int kDirectIndexLimit = 64000;
constexpr uint32_t kCollectorTransferFlags = 0x2002000;

// Marked but never traversed: what they merely list (bundle contents, resources, preload tables) is not
// kept alive by the listing, and the rest hold no references worth following.
bool IsLeafClass(int classID)
{
    // A leaf that is referenced still gets its mark and survives; it just never enters the mark
    // stack.
    static const int kLeafClasses[] = {27, 28, 43, 78, 84, 89, 94, 115, 117, 142, 147, 149, 150, 158, 171};
    return std::find(std::begin(kLeafClasses), std::end(kLeafClasses), classID) != std::end(kLeafClasses);
}

struct ReaderEntry
{
    int classID;
    UnusedAssetReferenceReader* reader;
};
// A handful of classes: a list beats a map.
std::vector<ReaderEntry>& ReferenceReaders()
{
    // Built on the first call, so a class can register its reader during static initialisation,
    // whatever order the source files are initialised in.
    static std::vector<ReaderEntry> readers;
    return readers;
}

// Null means that the class has no reader and TraverseMarked falls back to the remapping transfer.
UnusedAssetReferenceReader* FindReferenceReader(int classID)
{
    for (const ReaderEntry& entry : ReferenceReaders())
        if (entry.classID == classID)
            return entry.reader;
    return nullptr;
}

double Milliseconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

class GenericSlowGarbageCollector : public GenerateIDFunctor
{
public:
    // The transfer keeps calling back into this object, so the collector must stay at one address
    // while the transfer is in use.
    explicit GenericSlowGarbageCollector(bool includeManaged)
        : m_IncludeManaged(includeManaged), m_Transfer(kCollectorTransferFlags, false)
    {
        m_Transfer.SetGenerateIDFunctor(this);
    }

    // Called by the transfer for a reference it visits. Handing back the same ID leaves the
    // reference as it was, which turns a remapping pass into a plain read.
    int GenerateInstanceID(int instanceID, uint32_t) override
    {
        MarkInstanceID(instanceID);
        return instanceID;
    }

    // Builds the entry list and seeds the stack with the roots. Scene game objects and transforms
    // get no entry, so later marks on their IDs find nothing and the sweep cannot touch them.
    void FindLiveObjects()
    {
        std::vector<Object*> live;
        FindObjectsOfClass(kClassIDObject, &live, false);
        m_Entries.reserve(live.size());
        for (Object* object : live)
        {
            const int classID = object->GetCachedClassID();
            const bool keep = (object->GetHideFlags() & kHideFlagDontSave) != 0;
            // Being a component is enough to be a root in the scene but not in a persistent
            // object, which must be reached from elsewhere. A script object without a game object
            // is no component in use, so it too needs a reference or the hide flag.
            bool root;
            if (object->IsPersistent())
                root = classID == kClassIDAssetBundle || keep;
            else if (classID == GameObject::kClassID || classID == Transform::kClassID)
                continue;
            else if (classID == kHeldClassIDScriptBehaviour)
                root = static_cast<Component*>(object)->GetGameObjectPtr() != nullptr || keep;
            else
                root = IsDerivedFromClassID(classID, kClassIDComponent) || classID == kClassIDAssetBundle || keep;
            // A root starts out marked, which keeps it out of the ID map and out of the sweep.
            m_Entries.push_back({object, classID, root});
            if (root && !IsLeafClass(classID))
                m_Stack.push_back(m_Entries.size() - 1);
        }
    }

    // Indexes the unmarked entries by instance ID. Roots are left out because they are already
    // marked and stacked; a reference to one simply finds no index.
    void CreateObjectMapping()
    {
        int largest = 0;
        for (const Entry& entry : m_Entries)
            if (!entry.marked)
                largest = std::max(largest, entry.object->GetInstanceID());
        // With a largest ID of 63999 the array gets 64000 elements; with 64000 it stays empty and
        // the positive IDs go to the hash map as well. Negative IDs are hashed in both cases.
        const bool direct = largest < kDirectIndexLimit;
        if (direct)
            m_Direct.assign(static_cast<size_t>(largest) + 1, -1);
        for (size_t i = 0; i < m_Entries.size(); ++i)
        {
            if (m_Entries[i].marked)
                continue;
            const int instanceID = m_Entries[i].object->GetInstanceID();
            if (instanceID > 0 && direct)
                m_Direct[static_cast<size_t>(instanceID)] = static_cast<int>(i);
            else
                m_Hashed[instanceID] = static_cast<int>(i);
        }
    }

    // Adds the managers in the context to the roots, then follows everything. The managed statics
    // are scanned before the traversal so that what they report is on the stack when it starts.
    void MarkObjects()
    {
        for (int slot = 0; slot < kManagerCount; ++slot)
            if (Object* manager = GetManagerPtrFromContext(slot))
                MarkInstanceID(manager->GetInstanceID());
        PlayerServices& services = GetPlayerServices();
        void* scan = nullptr;
        if (m_IncludeManaged)
        {
            scan = services.BeginManagedScan(&MarkFromScan, this, static_cast<int>(2 * m_Entries.size()));
            GetMemoryManager().BeginHeapScan();
            services.ScanManagedStatics(scan);
        }
        // The scan must still be open here, because script components met on the way have their
        // managed references scanned through it.
        TraverseMarked(scan);
        if (m_IncludeManaged)
        {
            GetMemoryManager().EndHeapScan();
            services.EndManagedScan(scan);
            // What the scan reported last is followed too.
            TraverseMarked(nullptr);
        }
    }

    // Follows the references of every object on the mark stack, last in first out, by its exact class.
    // With the managed heap included, a script component gives its game object and script, then
    // whatever the running scan reaches from its managed instance and coroutines.
    void TraverseMarked(void* scan)
    {
        // An explicit stack keeps deep reference chains off the call stack. Marking adds to this
        // stack but never to the entry list, so indices and object references stay valid
        // throughout.
        while (!m_Stack.empty())
        {
            const size_t index = m_Stack.back();
            m_Stack.pop_back();
            Object& object = *m_Entries[index].object;
            const int classID = m_Entries[index].classID;
            // A script component uses its reader only when the managed heap is included; otherwise
            // it takes the remapping transfer, like a class without a reader.
            if (classID == GameObject::kClassID)
                MarkComponents(static_cast<GameObject&>(object));
            else if (classID == Transform::kClassID)
                MarkHierarchy(static_cast<Transform&>(object));
            else if (UnusedAssetReferenceReader* reader = FindReferenceReader(classID);
                     reader != nullptr && (classID != kHeldClassIDScriptBehaviour || m_IncludeManaged))
                reader(object, &MarkFromScan, this);
            else
                object.TransferRemapReferences(m_Transfer);
            if (scan != nullptr && classID == kHeldClassIDScriptBehaviour)
                GetPlayerServices().ScanManagedReferencesOf(scan, object);
        }
    }

    void MarkObject(const Object* object)
    {
        if (object != nullptr)
            MarkInstanceID(object->GetInstanceID());
    }

    void MarkComponents(const GameObject& gameObject)
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            MarkObject(gameObject.GetComponentAtIndex(i));
    }

    // Marks in both directions, so reaching one transform of a persistent hierarchy keeps its
    // parents, its children and their game objects, not just the part below it.
    void MarkHierarchy(const Transform& transform)
    {
        MarkInstanceID(transform.GetGameObjectInstanceID());
        for (int i = 0; i < transform.GetChildCount(); ++i)
            MarkObject(transform.GetChild(i));
        MarkObject(transform.GetParent());
    }

    // Notifies the unmarked script components first, while the rest of the batch still exists,
    // then destroys the whole batch in one call.
    void DeleteObjects()
    {
        std::vector<int> unmarked;
        std::vector<int> scriptComponents;
        for (const Entry& entry : m_Entries)
        {
            if (entry.marked)
                continue;
            unmarked.push_back(entry.object->GetInstanceID());
            if (entry.classID == kHeldClassIDScriptBehaviour)
                scriptComponents.push_back(entry.object->GetInstanceID());
        }
        // Looks each ID up again instead of keeping pointers, so a component that has gone in the
        // meantime is skipped.
        for (int instanceID : scriptComponents)
            if (Object* script = FindObjectInRegistry(instanceID))
                GetPlayerServices().WillUnloadScriptComponent(*script);
        DestroyObjectsByInstanceID(unmarked.data(), static_cast<int>(unmarked.size()));
    }

private:
    struct Entry
    {
        Object* object;
        int classID;
        bool marked;
    };

    // Plain-function form of MarkInstanceID for the readers and the managed scan; the collector
    // argument must be the pointer that was passed along with this function.
    static void MarkFromScan(void* collector, int instanceID)
    {
        static_cast<GenericSlowGarbageCollector*>(collector)->MarkInstanceID(instanceID);
    }

    // Marks an object at most once and stacks it unless it is a leaf. The early return for marked
    // entries is what ends the traversal on reference cycles.
    void MarkInstanceID(int instanceID)
    {
        if (instanceID == 0)
            return;
        int index = -1;
        // A filled array means that it holds all mapped positive IDs, so one beyond its end is
        // unknown and needs no hash lookup.
        if (instanceID > 0 && !m_Direct.empty())
        {
            if (static_cast<size_t>(instanceID) < m_Direct.size())
                index = m_Direct[static_cast<size_t>(instanceID)];
        }
        else
        {
            auto found = m_Hashed.find(instanceID);
            if (found != m_Hashed.end())
                index = found->second;
        }
        if (index < 0 || m_Entries[static_cast<size_t>(index)].marked)
            return;
        Entry& entry = m_Entries[static_cast<size_t>(index)];
        entry.marked = true;
        if (!IsLeafClass(entry.classID))
            m_Stack.push_back(static_cast<size_t>(index));
    }

    bool m_IncludeManaged;
    ReferenceRemapTransfer m_Transfer;
    std::vector<Entry> m_Entries;
    // Positions in the entry list of objects that are marked but whose references have not been
    // followed yet.
    std::vector<size_t> m_Stack;
    // Indexed by instance ID, with -1 where no unmarked object had that ID; empty when the hash
    // map serves all IDs.
    std::vector<int> m_Direct;
    std::unordered_map<int, int> m_Hashed;
};
}

// Removes an existing reader of the class before adding the new one, so a class has at most one
// and the last registration wins.
void RegisterUnusedAssetReferenceReader(int classID, UnusedAssetReferenceReader* reader)
{
    std::vector<ReaderEntry>& readers = ReferenceReaders();
    readers.erase(std::remove_if(readers.begin(), readers.end(),
                                 [classID](const ReaderEntry& entry) { return entry.classID == classID; }),
                  readers.end());
    if (reader != nullptr)
        readers.push_back({classID, reader});
}

// Runs the collector's steps in order and times them. The total also covers the object counts and
// the closing of serialized files, so it can exceed the sum of the four steps.
void UnloadUnusedAssetsImmediate(bool includeManaged)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const int objectsBefore = FindObjectsOfClass(kClassIDObject, nullptr, false);

    GenericSlowGarbageCollector collector(includeManaged);
    const Clock::time_point finding = Clock::now();
    collector.FindLiveObjects();
    const Clock::time_point found = Clock::now();
    collector.CreateObjectMapping();
    const Clock::time_point mapped = Clock::now();
    collector.MarkObjects();
    const Clock::time_point markedAt = Clock::now();
    // Marking should only read references. A changed object count is reported but does not stop
    // the sweep; an object that appeared during marking has no entry and is not destroyed by it.
    if (FindObjectsOfClass(kClassIDObject, nullptr, false) != objectsBefore)
        ReportError("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.",
                    __LINE__);
    collector.DeleteObjects();
    const Clock::time_point deleted = Clock::now();
    // Comes after the sweep, because destroying objects is what can leave a file without loaded
    // ones.
    if (PersistentManager* persistent = GetPersistentManager())
        persistent->UnloadUnusedSerializedFiles();
    const Clock::time_point end = Clock::now();

    const int objectsAfter = FindObjectsOfClass(kClassIDObject, nullptr, false);
    PrintConsole("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n",
                 objectsBefore - objectsAfter, objectsAfter);
    PrintConsole("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: %f ms)\n\n",
                 Milliseconds(end - start), Milliseconds(found - finding), Milliseconds(mapped - found),
                 Milliseconds(markedAt - mapped), Milliseconds(deleted - markedAt));
}
