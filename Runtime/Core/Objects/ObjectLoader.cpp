#include "Runtime/Core/Objects/ObjectLoader.h"

namespace
{
ObjectLoader gNeutralLoader;
ObjectLoader* gLoader = &gNeutralLoader;
}

void SetObjectLoader(ObjectLoader* loader)
{
    gLoader = loader != nullptr ? loader : &gNeutralLoader;
}

ObjectLoader& GetObjectLoader()
{
    return *gLoader;
}
