#pragma once

// The fixed identity of every engine class: its class ID (also what serialized files store for each
// object), name, base class and whether it is abstract, all from the one list in EngineClassList.h.
// The table is data only; classes enter the class registry by registering themselves, and the registry
// checks each registration against this table.

#include "Runtime/Core/Objects/EngineClassList.h"

// The class ID of each engine class by name (kClassIDCamera is 20), and Object's base, which is none.
enum : int
{
    kClassIDNoBase = -1,
#define VORNA_ENGINE_CLASS_ID(name, id, baseName, isAbstract) kClassID##name = id,
    VORNA_ENGINE_CLASS_LIST(VORNA_ENGINE_CLASS_ID)
#undef VORNA_ENGINE_CLASS_ID
};

constexpr int HighestEngineClassID()
{
    int highest = 0;
#define VORNA_ENGINE_CLASS_HIGHEST(name, id, baseName, isAbstract) highest = id > highest ? id : highest;
    VORNA_ENGINE_CLASS_LIST(VORNA_ENGINE_CLASS_HIGHEST)
#undef VORNA_ENGINE_CLASS_HIGHEST
    return highest;
}

// Every class ID is below this; the derived-class matrix is this square.
enum { kClassIDSpace = HighestEngineClassID() + 1 };

// The base class ID of an engine class at compile time (kClassIDNoBase for Object), or
// kNotAnEngineClass for an ID that names no engine class.
constexpr int kNotAnEngineClass = -2;
constexpr int EngineClassBaseID(int classID)
{
    switch (classID)
    {
#define VORNA_ENGINE_CLASS_BASE(name, id, baseName, isAbstract) \
    case id:                                                    \
        return kClassID##baseName;
        VORNA_ENGINE_CLASS_LIST(VORNA_ENGINE_CLASS_BASE)
#undef VORNA_ENGINE_CLASS_BASE
    }
    return kNotAnEngineClass;
}

// Whether the list marks an engine class abstract, at compile time; false for an ID it lacks.
constexpr bool IsAbstractEngineClass(int classID)
{
    switch (classID)
    {
#define VORNA_ENGINE_CLASS_ABSTRACT(name, id, baseName, isAbstract) \
    case id:                                                        \
        return isAbstract;
        VORNA_ENGINE_CLASS_LIST(VORNA_ENGINE_CLASS_ABSTRACT)
#undef VORNA_ENGINE_CLASS_ABSTRACT
    }
    return false;
}

// A class's identity, declared in its class body from the list: VORNA_ENGINE_CLASS(Camera) gives
// kClassID (20) and GetClassStringStatic() ("Camera"). A name the list lacks does not compile.
#define VORNA_ENGINE_CLASS(name)                    \
    static constexpr int kClassID = kClassID##name; \
    static const char* GetClassStringStatic() { return #name; }

struct EngineClassDescription
{
    int classID;
    int baseClassID;  // kClassIDNoBase for Object
    const char* name;
    bool isAbstract;
};

// The entries in ascending class ID.
const EngineClassDescription* GetEngineClassTable();
int GetEngineClassTableSize();

// The entry of a class ID, or null for an ID that names no engine class (any int is accepted).
const EngineClassDescription* FindEngineClassDescription(int classID);
