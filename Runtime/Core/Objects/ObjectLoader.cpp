#include "Runtime/Core/Objects/ObjectLoader.h"

#include "Runtime/Core/Objects/InstalledInterface.h"

namespace
{
constinit InstalledInterface<ObjectLoader> gLoader;
}

void SetObjectLoader(ObjectLoader* loader)
{
    gLoader.Install(loader);
}

ObjectLoader& GetObjectLoader()
{
    return gLoader.Get();
}
