#include "Runtime/Core/Math/ColorSpace.h"

#include <atomic>

namespace
{
std::atomic<ActiveColorSpaceQuery> gActiveColorSpaceQuery { nullptr };
}

void SetActiveColorSpaceQuery(ActiveColorSpaceQuery query)
{
    gActiveColorSpaceQuery.store(query);
}

int GetActiveColorSpace()
{
    ActiveColorSpaceQuery query = gActiveColorSpaceQuery.load();
    return query ? query() : -1;
}
