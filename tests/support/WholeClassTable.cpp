/*
 * Forwards to the engine's class table; a row index must lie from 0 up to the count, exclusive.
 */
#include "tests/support/WholeClassTable.h"

#include "Program/EngineClassTable.h"

const EngineClassDescription* FindEngineClassRow(int classID)
{
    return FindEngineClassDescription(classID);
}

int GetEngineClassRowCount()
{
    return GetEngineClassTableSize();
}

const EngineClassDescription& GetEngineClassRow(int index)
{
    return GetEngineClassTable()[index];
}
