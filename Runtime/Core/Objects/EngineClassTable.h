#pragma once

// The fixed identity of every engine class: its class ID (also what serialized files store for each
// object), name, base class and whether it is abstract. The table is data only; classes enter the class
// registry by registering themselves, and the registry checks each registration against this table.

enum { kClassIDSpace = 236 };  // every class ID is below this; the derived-class matrix is this square

struct EngineClassDescription
{
    int classID;
    int baseClassID;  // -1 for Object, which has no base
    const char* name;
    bool isAbstract;
};

// The entries in ascending class ID.
const EngineClassDescription* GetEngineClassTable();
int GetEngineClassTableSize();

// The entry of a class ID, or null for an ID that names no engine class (any int is accepted).
const EngineClassDescription* FindEngineClassDescription(int classID);

// Class IDs that engine code names directly.
enum : int
{
    kClassIDObject = 0,
    kClassIDGameObject = 1,
    kClassIDComponent = 2,
    kClassIDLevelGameManager = 3,
    kClassIDGlobalGameManager = 6,
    kClassIDGameManager = 9,
    kClassIDEditorExtension = 18,
    kClassIDMesh = 43,
    kClassIDRigidbody2D = 50,
    kClassIDCollider2D = 53,
    kClassIDRigidbody = 54,
    kClassIDCollider = 56,
    kClassIDAnimator = 95,
    kClassIDScriptBehaviour = 114,
    kClassIDTerrainData = 156,
    kClassIDCanvas = 223
};
