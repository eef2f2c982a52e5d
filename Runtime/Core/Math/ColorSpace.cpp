/*
 * Answers through the installed query, read once so check and call agree.
 */
#include "Runtime/Core/Math/ColorSpace.h"

constinit InstallSlot<ActiveColorSpaceQuery> gActiveColorSpaceQuery;

int GetActiveColorSpace()
{
    ActiveColorSpaceQuery* query = gActiveColorSpaceQuery.Get();
    return query ? query() : -1;
}
