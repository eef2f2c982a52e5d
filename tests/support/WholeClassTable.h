#pragma once

// The whole engine class table for tests, read through functions of the test support library: only its
// WholeClassTable.cpp includes the table, so a test does not rebuild when a library adds a class.

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/EngineClassIdentity.h"

// The table's row of a class ID; none for an unknown ID.
const EngineClassDescription* FindEngineClassRow(int classID);
// The table's rows, in ascending class ID.
int GetEngineClassRowCount();
const EngineClassDescription& GetEngineClassRow(int index);

// Registers every class of the engine class table, bases first, as the classes themselves would: the
// real class tree with no factories.
inline void RegisterWholeClassTable()
{
    struct Local
    {
        static void Register(const EngineClassDescription& row)
        {
            if (GetClassInfo(row.classID) != nullptr)
                return;
            if (row.baseClassID >= 0)
                Register(*FindEngineClassRow(row.baseClassID));
            RegisterEngineClass(row.classID, row.baseClassID, row.name, 64, nullptr, row.isAbstract);
        }
    };
    for (int i = 0; i < GetEngineClassRowCount(); ++i)
        Local::Register(GetEngineClassRow(i));
}
