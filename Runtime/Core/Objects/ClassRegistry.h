#pragma once

#include "Runtime/Core/Objects/Object.h"

#include <type_traits>
#include <vector>

// The class registry: class ID -> name, base, instance size and factory, and the derived-class matrix
// that every "is this a kind of that" test in the engine reads.
//
// Written on the main thread during start-up only (RegisterAllClasses, InitializeEngineClasses), read
// without a lock afterwards. The queries take any int: an ID outside the registry answers "no such
// class" instead of reading outside the tables, since scripts can pass class IDs.

struct ClassInfo
{
    ClassInfo* base;  // null for Object and for a class whose base was not registered before it
    ObjectFactoryFunction factory;
    int classID;
    const char* name;
    int size;  // instance size in bytes
    bool isAbstract;
};

typedef void (*ClassCallback)();

// Records a class's registration function and its hooks at its class ID. A class ID registered twice is
// reported and the later functions win.
void RegisterClassCallbacks(int classID, ClassCallback registerClass, ClassCallback initialize,
                            ClassCallback postInitialize, ClassCallback cleanup);

// Enters a class. A class ID already entered is left as it is. A class whose identity (ID, name, base,
// abstractness) is not the engine class table's is reported and not entered.
void RegisterEngineClass(int classID, int baseClassID, const char* name, int size, ObjectFactoryFunction factory,
                         bool isAbstract);

// The module table: one record per engine library, entered by the library's own registration function
// (Install<X>Module, or the optional modules' X::Register) from the program's module list. A record holds
// the function that registers the library's engine classes and the one that registers its managed calls
// (either may be null). The optional modules (navigation, animation, physics, terrain, 2D physics, audio,
// canvas UI) are entered on first use by the program's RegisterAllModules.
struct ModuleRecord
{
    ClassCallback registerClasses;
    ClassCallback registerManagedCalls;
};
constexpr int kMaxModules = 32;
// Appends the record (a record registered twice takes two places). A record beyond kMaxModules is
// reported and refused.
void RegisterModule(const ModuleRecord& record);
// The program's function that registers every optional module in its fixed order; the module table runs
// it on first use, once.
void SetAllModulesRegistration(ClassCallback registerAllModules);
int GetModuleCount();
const ModuleRecord& GetModuleRecord(int index);
// Enter the optional modules when they have not been yet, then run every record's class (or
// managed-call) hook in table order; a hook may register a further module, which then runs too.
void RegisterModuleClasses();
void RegisterModuleManagedCalls();

// Every core class's AddToClassRegistry, then every module's class hook (RegisterModuleClasses).
void RegisterAllClasses();
// Runs the registration functions in ascending class ID and builds the derived-class matrix.
void InitializeEngineClasses();
void CallClassInitializeHooks();
void CallClassPostInitializeHooks();
// Runs the cleanup hooks, then forgets every recorded class callback.
void CallClassCleanupHooks();

const ClassInfo* GetClassInfo(int classID);
// The class name; the empty string for an unregistered ID.
const char* ClassIDToString(int classID);
// The class ID of an exact name, or -1.
int StringToClassID(const char* name);
// The base class ID of a registered class; 0 when it has none or is not registered.
int GetSuperClassID(int classID);
// True when class d is class b or derives from it. Valid after InitializeEngineClasses; false for any
// ID outside the registry.
bool IsDerivedFromClassID(int derivedClassID, int baseClassID);
// Appends, in ascending class ID, the base class and every registered class derived from it,
// abstract classes only when onlyNonAbstract is false.
void FindAllDerivedClasses(int baseClassID, std::vector<int>& classIDs, bool onlyNonAbstract);

// The class registry and the instance-ID registry, made by the engine's start-up callback of order 0
// and freed by its shutdown callback.
void CreateObjectRegistries();
void DestroyObjectRegistries();

// The body of every class's RegisterClass: enters the base class first when it is missing, then T.
// T's identity must be its own row of its library's class list, with Base as its base: a class declared
// against another base, or without an identity of its own (it would have its base's ID), does not
// compile. (A test's stand-in that sets its class ID by hand has no row of its own to check.)
template<class T, class Base>
void RegisterClassAfterBase(ObjectFactoryFunction factory, bool isAbstract)
{
    static_assert(T::kClassID != Base::kClassID, "T declares no identity of its own");
    if constexpr (T::kListedClass.classID == T::kClassID)
    {
        static_assert(T::kListedClass.baseClassID == Base::kClassID, "T's class list gives T another base");
        static_assert(!std::is_abstract_v<T> || T::kListedClass.isAbstract,
                      "T has pure virtual operations, but its class list says it is concrete");
    }
    if (GetClassInfo(Base::kClassID) == nullptr)
        Base::RegisterClass();
    RegisterEngineClass(T::kClassID, Base::kClassID, T::GetClassStringStatic(), static_cast<int>(sizeof(T)), factory,
                        isAbstract);
}
