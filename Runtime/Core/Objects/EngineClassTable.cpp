/*
 * Expands the engine class list into a constant array of rows and finds a row by class ID through
 * a byte index. The list's order and size are checked at compile time.
 */
#include "Runtime/Core/Objects/EngineClassTable.h"

namespace
{
const EngineClassDescription kEngineClasses[] = {
#define VORNA_ENGINE_CLASS_ROW(name, id, baseName, isAbstract) {kClassID##name, kClassID##baseName, #name, isAbstract},
    VORNA_ENGINE_CLASS_LIST(VORNA_ENGINE_CLASS_ROW)
#undef VORNA_ENGINE_CLASS_ROW
};

const int kEngineClassCount = sizeof(kEngineClasses) / sizeof(kEngineClasses[0]);

constexpr bool ListAscends()
{
    // Starting at -1 lets class ID 0 come first. The test below is <=, so a repeated ID fails as
    // well as a falling one.
    int previous = -1;
#define VORNA_ENGINE_CLASS_ASCENDS(name, id, baseName, isAbstract) \
    if (id <= previous)                                          \
        return false;                                            \
    previous = id;
    VORNA_ENGINE_CLASS_LIST(VORNA_ENGINE_CLASS_ASCENDS)
#undef VORNA_ENGINE_CLASS_ASCENDS
    return true;
}
static_assert(ListAscends(), "the engine class list is kept in ascending class ID");
static_assert(kEngineClassCount < 255, "a class's row number plus one fits the index's bytes");

// Class ID -> row + 1 (0: none), built on first use; the table is constant so the index is too.
struct ClassIndex
{
    // Row 0 is stored as 1, which leaves the zero fill to mean that no class has the ID.
    unsigned char rowPlusOne[kClassIDSpace] = {};
    ClassIndex()
    {
        for (int row = 0; row < kEngineClassCount; ++row)
            rowPlusOne[kEngineClasses[row].classID] = static_cast<unsigned char>(row + 1);
    }
};
}

const EngineClassDescription* GetEngineClassTable()
{
    return kEngineClasses;
}

int GetEngineClassTableSize()
{
    return kEngineClassCount;
}

const EngineClassDescription* FindEngineClassDescription(int classID)
{
    if (classID < 0 || classID >= kClassIDSpace)
        return nullptr;
    // Built once, on the first lookup with an ID in range; C++ makes this initialisation
    // thread-safe.
    static const ClassIndex index;
    int row = index.rowPlusOne[classID];
    return row != 0 ? &kEngineClasses[row - 1] : nullptr;
}
