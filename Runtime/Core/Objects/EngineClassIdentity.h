#pragma once

// The fixed identity of an engine class: its class ID (also what serialized files store for each
// object), name, base class and whether it is abstract. Each library lists its own classes beside its
// code, X(name, class ID, base class name, abstract), in its <Library>ClassList.h, and declares them
// there with VORNA_DECLARE_ENGINE_CLASSES (the core's own are in CoreClassList.h). The programs put
// every list together into the engine class table (Program/EngineClassTable.h). Classes enter the
// class registry by registering themselves, and each registration is checked against its class's row.
//
// An abstract class is registered without a factory: objects of it are never made, only of classes
// derived from it.

// Object's base, which is none.
inline constexpr int kClassIDNoBase = -1;

// Every class ID is below this; the derived-class matrix is this square. Each list checks its rows
// against it.
enum
{
    kClassIDSpace = 236
};

struct EngineClassDescription
{
    int classID;
    int baseClassID;  // kClassIDNoBase for Object
    const char* name;
    bool isAbstract;
};

// Declares the classes of a list: the class ID of each by name (kClassIDCamera is 20) and its row
// (kEngineClassRowCamera). A base class from another library must have been declared first: a list
// includes the lists of its bases' libraries.
#define VORNA_ENGINE_CLASS_ID_ENTRY(name, id, baseName, isAbstract) inline constexpr int kClassID##name = id;
#define VORNA_ENGINE_CLASS_ROW_ENTRY(name, id, baseName, isAbstract)                                            \
    inline constexpr EngineClassDescription kEngineClassRow##name = {id, kClassID##baseName, #name, isAbstract}; \
    static_assert(id >= 0 && id < kClassIDSpace, "a class ID is below kClassIDSpace");
#define VORNA_DECLARE_ENGINE_CLASSES(LIST) \
    LIST(VORNA_ENGINE_CLASS_ID_ENTRY)      \
    LIST(VORNA_ENGINE_CLASS_ROW_ENTRY)

// A class's identity, declared in its class body from its library's list: VORNA_ENGINE_CLASS(Camera)
// gives kClassID (20), kListedClass (its row) and GetClassStringStatic() ("Camera"). A name no included
// list declares does not compile.
#define VORNA_ENGINE_CLASS(name)                                                                          \
    static constexpr int kClassID = kClassID##name;                                                       \
    [[maybe_unused]] static constexpr const EngineClassDescription& kListedClass = kEngineClassRow##name; \
    static const char* GetClassStringStatic() { return #name; }
