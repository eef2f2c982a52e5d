/*
 * Keeps a process-wide map from a class and its current field name to the set of names that field
 * had before. Registration fills it, creating the map on demand, and lookup copies the matching
 * set into a vector. Start-up and shutdown callbacks, registered by a static object, create and
 * destroy the map. Renames are not chained: after a to b and b to c, asking for c gives only b.
 */
#include "Runtime/Serialize/FieldRenames.h"

#include "Runtime/Core/Memory/StlLabelAllocator.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"

#include <cstring>
#include <map>
#include <new>
#include <set>
#include <utility>

namespace
{
    // Orders by characters rather than by address, so equal names held at different addresses
    // count as one entry.
    struct LessString
    {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };
    // (class name, current field name), the class name compared first.
    struct LessKey
    {
        bool operator()(const std::pair<const char*, const char*>& a, const std::pair<const char*, const char*>& b) const
        {
            const int byClass = std::strcmp(a.first, b.first);
            return byClass != 0 ? byClass < 0 : std::strcmp(a.second, b.second) < 0;
        }
    };

    typedef std::set<const char*, LessString, StlLabelAllocator<const char*, kMemSerialization>> NameSet;
    typedef std::pair<const char*, const char*> Key;
    typedef std::map<Key, NameSet, LessKey, StlLabelAllocator<std::pair<const Key, NameSet>, kMemSerialization>> RenameMap;

    RenameMap* gRenames = nullptr;

    const int kFieldRenameStartupOrder = 10;
    struct RegisterCallbacks
    {
        RegisterCallbacks()
        {
            RegisterStartupAndShutdownCallbacks(this, &CreateFieldRenameRegistry, &DestroyFieldRenameRegistry,
                                                kFieldRenameStartupOrder);
        }
    } gRegisterCallbacks;
}

void CreateFieldRenameRegistry()
{
    // Makes a second call harmless: a map already filled by an early registration survives the
    // start-up callback.
    if (gRenames != nullptr)
        return;
    void* storage = NewWithLabel(sizeof(RenameMap), kMemSerialization, true, alignof(RenameMap), "", __LINE__);
    if (storage != nullptr)
        gRenames = new (storage) RenameMap();
}

void DestroyFieldRenameRegistry()
{
    if (gRenames == nullptr)
        return;
    // The map was built by placement new in labelled storage, so its destructor is called
    // explicitly to free the nodes before the storage itself goes back under the same label.
    gRenames->~RenameMap();
    DeleteWithLabel(gRenames, kMemSerialization);
    // The null pointer makes later lookups answer empty and lets a new registry be created.
    gRenames = nullptr;
}

void RegisterFieldRename(const char* className, const char* oldName, const char* newName)
{
    // Registration code may run before the start-up callbacks (in tests, or a module registered early).
    CreateFieldRenameRegistry();
    if (gRenames == nullptr)
        return;
    (*gRenames)[Key(className, newName)].insert(oldName);
}

std::vector<const char*> GetFormerFieldNames(const char* className, const char* newName)
{
    std::vector<const char*> names;
    if (gRenames == nullptr)
        return names;
    // Uses find because operator[] would add an empty set for every field merely asked about.
    RenameMap::const_iterator found = gRenames->find(Key(className, newName));
    if (found != gRenames->end())
        names.assign(found->second.begin(), found->second.end());
    return names;
}
