/*
 * Builds the table of engine classes in two steps and answers questions about it. Callbacks are
 * first recorded by class ID, for the core classes and through the module table;
 * InitializeEngineClasses then runs them, classes enter through RegisterEngineClass, and a bit
 * matrix is derived from their base links. Name and ID lookups work as soon as a class is entered,
 * but kind-of tests answer false until the matrix is built. The registry must exist before a class
 * is entered, while recording callbacks or modules does not need it.
 */
#include "Runtime/Core/Objects/ClassRegistry.h"

#include "Runtime/Core/Memory/StlLabelAllocator.h"
#include "Runtime/Core/Objects/EditorExtension.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/GlobalGameManager.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/LevelGameManager.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"

#include <cstring>
#include <map>

namespace
{
struct NameLess
{
    // Compares the text, not the addresses, so a name held in another buffer still finds its
    // class.
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

typedef std::map<int, ClassInfo, std::less<int>, StlLabelAllocator<std::pair<const int, ClassInfo>, kMemBaseObject>>
    ClassMap;
typedef std::map<const char*, int, NameLess, StlLabelAllocator<std::pair<const char* const, int>, kMemBaseObject>>
    NameMap;
typedef std::vector<bool, StlLabelAllocator<bool, kMemBaseObject>> BitSet;

struct ClassRegistry
{
    ClassMap classes;
    // The entries of `classes` by class ID, null where none: every loaded object looks its class up.
    // The map's entries never move, and no class is ever removed.
    const ClassInfo* byID[kClassIDSpace] = {};
    NameMap names;  // keys point at the names stored in the ClassInfo entries
    BitSet registered;
    BitSet derivedMatrix;  // bit d * kClassIDSpace + b: class d is class b or derives from it
    // Until this is set both bit sets are empty and must not be indexed.
    bool matrixBuilt = false;
};

struct ClassCallbacks
{
    ClassCallback registerClass;
    ClassCallback initialize;
    ClassCallback postInitialize;
    ClassCallback cleanup;
};

ClassRegistry* gClassRegistry = nullptr;
// Indexed by class ID; slots between recorded classes hold four null callbacks.
std::vector<ClassCallbacks> gClassCallbacks;
ModuleRecord gModules[kMaxModules];
int gModuleCount = 0;
ClassCallback gRegisterAllModules = nullptr;
bool gAllModulesRegistered = false;

bool IsRegisteredID(int classID)
{
    // The matrixBuilt test comes before the index because `registered` has no elements until the
    // matrix is built.
    return gClassRegistry != nullptr && gClassRegistry->matrixBuilt && classID >= 0 && classID < kClassIDSpace &&
           gClassRegistry->registered[classID];
}

void RunHooks(ClassCallback ClassCallbacks::*hook)
{
    // A hook may register further callbacks (it must not), so index rather than iterate.
    for (size_t classID = 0; classID < gClassCallbacks.size(); ++classID)
    {
        // The pointer is copied out before the call, since a hook that grows the vector would move
        // its entries.
        ClassCallback callback = gClassCallbacks[classID].*hook;
        if (callback != nullptr)
            callback();
    }
}

void BuildDerivedClassMatrix(ClassRegistry& registry)
{
    registry.registered.assign(kClassIDSpace, false);
    registry.derivedMatrix.assign(kClassIDSpace * kClassIDSpace, false);
    for (const auto& entry : registry.classes)
        registry.registered[entry.first] = true;

    for (const auto& derived : registry.classes)
    {
        const int d = derived.first;
        // The walk starts at the class itself, so a class counts as derived from itself.
        // GlobalGameManager (6) has the chain 6, 9, 0 and sets bits 1422, 1425 and 1416, its row
        // starting at 6 * 236 = 1416.
        for (const ClassInfo* info = &derived.second; info != nullptr; info = info->base)
            registry.derivedMatrix[d * kClassIDSpace + info->classID] = true;
    }
    registry.matrixBuilt = true;
}

void ObjectRegistriesStartup()
{
    CreateObjectRegistries();
}

void ObjectRegistriesShutdown()
{
    DestroyObjectRegistries();
}

struct RegisterObjectRegistryCallbacks
{
    RegisterObjectRegistryCallbacks()
    {
        // Runs during static initialisation and only queues the two functions; the registries are
        // made when the start-up callbacks run.
        RegisterStartupAndShutdownCallbacks(this, ObjectRegistriesStartup, ObjectRegistriesShutdown, 0);
    }
} gRegisterObjectRegistryCallbacks;
}

void CreateObjectRegistries()
{
    // A second call keeps the existing registry and its classes.
    if (gClassRegistry == nullptr)
    {
        void* storage = NewWithLabel(sizeof(ClassRegistry), kMemBaseObject, true, alignof(ClassRegistry), "", __LINE__);
        gClassRegistry = new (storage) ClassRegistry();
    }
    CreateInstanceIDMap();
}

void DestroyObjectRegistries()
{
    DestroyInstanceIDMap();
    if (gClassRegistry != nullptr)
    {
        // The storage came from NewWithLabel with placement new, so the destructor is called by
        // hand and the memory goes back under the same label. The null pointer makes later queries
        // answer "no such class" and lets the registry be created again.
        gClassRegistry->~ClassRegistry();
        DeleteWithLabel(gClassRegistry, kMemBaseObject);
        gClassRegistry = nullptr;
    }
}

// The derived-class matrix and the lookup table span the engine's class IDs; an ID outside them is
// reported and refused.
static bool IsInClassIDSpace(int classID)
{
    if (classID >= 0 && classID < kClassIDSpace)
        return true;
    ReportError(FormatToString("ClassID: %d is outside the class-ID space and cannot be registered", classID).c_str(),
                __LINE__);
    return false;
}

void RegisterClassCallbacks(int classID, ClassCallback registerClass, ClassCallback initialize,
                            ClassCallback postInitialize, ClassCallback cleanup)
{
    if (!IsInClassIDSpace(classID))
        return;
    // Recording class 18 into an empty vector makes 19 slots, with 0 to 17 left null.
    if (static_cast<size_t>(classID) >= gClassCallbacks.size())
        gClassCallbacks.resize(classID + 1, ClassCallbacks{});

    ClassCallbacks& entry = gClassCallbacks[classID];
    // A slot with four null callbacks counts as free. A taken slot is reported, and then
    // overwritten below.
    if (entry.registerClass != nullptr || entry.initialize != nullptr || entry.postInitialize != nullptr ||
        entry.cleanup != nullptr)
    {
        std::string message = FormatToString("ClassID: %d is already registered. ClassID's have to be unique", classID);
        LogDiagnostic(message.c_str(), 0, "", __LINE__, kLogModeFailedCheck, 0, 0);
    }
    entry = ClassCallbacks{registerClass, initialize, postInitialize, cleanup};
}

void RegisterEngineClass(int classID, int baseClassID, const char* name, int size, ObjectFactoryFunction factory,
                         bool isAbstract)
{
    if (gClassRegistry == nullptr)
    {
        ReportError("The class registry does not exist yet; a class cannot be registered", __LINE__);
        return;
    }
    if (!IsInClassIDSpace(classID))
        return;
    ClassMap& classes = gClassRegistry->classes;
    // Repeats are normal here: GlobalGameManager (6) enters its missing base GameManager (9)
    // early, and GameManager's own callback later finds itself present. Replacing the entry would
    // change data that derived classes already point at.
    if (classes.find(classID) != classes.end())
        return;

    // The base must be entered first to be linked; a base that is missing now is not linked later.
    // RegisterClassAfterBase provides that order.
    ClassMap::iterator baseEntry = classes.find(baseClassID);
    ClassInfo info;
    info.base = baseEntry != classes.end() ? &baseEntry->second : nullptr;
    info.factory = factory;
    info.classID = classID;
    // Registrations name their class with a literal, which outlives the registry.
    info.name = name != nullptr ? name : "";
    info.size = size;
    info.isAbstract = isAbstract;
    // The reference is to the map's own node, not to the local `info`, so it can be kept in byID
    // and used as a base pointer.
    ClassInfo& stored = classes.emplace(classID, info).first->second;
    // If two classes share a name, emplace keeps the first one's ID.
    gClassRegistry->names.emplace(stored.name, classID);
    gClassRegistry->byID[classID] = &stored;
}

void RegisterModule(const ModuleRecord& record)
{
    if (gModuleCount >= kMaxModules)
    {
        ReportError("The module table is full: a module's class registration was refused.", __LINE__);
        return;
    }
    // Records are copied in, so the caller's record need not outlive the call.
    gModules[gModuleCount++] = record;
}

void SetAllModulesRegistration(ClassCallback registerAllModules)
{
    gRegisterAllModules = registerAllModules;
    // Clearing the flag makes the next module hook run call the new function. Records already in
    // the table stay.
    gAllModulesRegistered = false;
}

int GetModuleCount()
{
    return gModuleCount;
}

const ModuleRecord& GetModuleRecord(int index)
{
    // The index is not checked: it must be from 0 to GetModuleCount() - 1.
    return gModules[index];
}

namespace
{
void RunModuleHooks(ClassCallback ModuleRecord::*hook)
{
    if (!gAllModulesRegistered && gRegisterAllModules != nullptr)
    {
        // Set before the call, so a nested hook run does not register the modules again. While no
        // function is installed the flag stays false, and one installed later still runs.
        gAllModulesRegistered = true;
        gRegisterAllModules();
    }
    // The count is read again after each hook: a hook may register another module.
    for (int i = 0; i < gModuleCount; ++i)
    {
        const ClassCallback function = gModules[i].*hook;
        if (function != nullptr)
            function();
    }
}
}  // namespace

void RegisterModuleClasses()
{
    RunModuleHooks(&ModuleRecord::registerClasses);
}

void RegisterModuleManagedCalls()
{
    RunModuleHooks(&ModuleRecord::registerManagedCalls);
}

void RegisterAllClasses()
{
    // The order of these calls does not set the order of registration: callbacks are stored by
    // class ID and run in that order.
    Object::AddToClassRegistry();
    EditorExtension::AddToClassRegistry();
    GameManager::AddToClassRegistry();
    LevelGameManager::AddToClassRegistry();
    GlobalGameManager::AddToClassRegistry();
    RegisterModuleClasses();
}

void InitializeEngineClasses()
{
    if (gClassRegistry == nullptr)
    {
        ReportError("The class registry does not exist yet; the engine classes cannot be initialized", __LINE__);
        return;
    }
    RunHooks(&ClassCallbacks::registerClass);
    // The matrix is a snapshot, so it is built after the registration callbacks have run. A class
    // entered later has no bits in it, and IsDerivedFromClassID answers false for that class.
    BuildDerivedClassMatrix(*gClassRegistry);
}

void CallClassInitializeHooks()
{
    RunHooks(&ClassCallbacks::initialize);
}

void CallClassPostInitializeHooks()
{
    RunHooks(&ClassCallbacks::postInitialize);
}

void CallClassCleanupHooks()
{
    RunHooks(&ClassCallbacks::cleanup);
    // Swapping with an empty vector also releases the memory, which clear() need not do. Hook runs
    // after this find nothing to call.
    std::vector<ClassCallbacks>().swap(gClassCallbacks);
}

const ClassInfo* GetClassInfo(int classID)
{
    if (gClassRegistry == nullptr)
        return nullptr;
    // Reads byID without needing the matrix, which lets RegisterClassAfterBase ask for a base
    // while registration is still under way.
    if (classID >= 0 && classID < kClassIDSpace)
        return gClassRegistry->byID[classID];
    ClassMap::const_iterator found = gClassRegistry->classes.find(classID);
    return found != gClassRegistry->classes.end() ? &found->second : nullptr;
}

const char* ClassIDToString(int classID)
{
    const ClassInfo* info = GetClassInfo(classID);
    // The result is not null even for a class registered with a null name, which is stored as an
    // empty string.
    return info != nullptr ? info->name : "";
}

int StringToClassID(const char* name)
{
    // The failure answer is -1 because 0 is Object's class ID.
    if (gClassRegistry == nullptr || name == nullptr)
        return -1;
    NameMap::const_iterator found = gClassRegistry->names.find(name);
    return found != gClassRegistry->names.end() ? found->second : -1;
}

int GetSuperClassID(int classID)
{
    const ClassInfo* info = GetClassInfo(classID);
    // 0 is also Object's ID, so the answer is 0 both for Object and for its direct children:
    // GlobalGameManager gives 9, GameManager gives 0.
    return info != nullptr && info->base != nullptr ? info->base->classID : 0;
}

bool IsDerivedFromClassID(int derivedClassID, int baseClassID)
{
    // The base need only be in range: the column of an unregistered class has no bits set, so the
    // lookup answers false.
    if (!IsRegisteredID(derivedClassID) || baseClassID < 0 || baseClassID >= kClassIDSpace)
        return false;
    return gClassRegistry->derivedMatrix[derivedClassID * kClassIDSpace + baseClassID];
}

void FindAllDerivedClasses(int baseClassID, std::vector<int>& classIDs, bool onlyNonAbstract)
{
    if (gClassRegistry == nullptr)
        return;
    for (const auto& entry : gClassRegistry->classes)
    {
        if (onlyNonAbstract && entry.second.isAbstract)
            continue;
        // Matches are added after whatever the vector already holds. Before the matrix is built
        // this test fails for each class and nothing is added.
        if (IsDerivedFromClassID(entry.first, baseClassID))
            classIDs.push_back(entry.first);
    }
}
