#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/ProceduralHooks.h"
#include "Runtime/Serialize/WebArchive/WebArchiveStream.h"

namespace
{
PlayerServices gNeutralServices;
}

constinit InstallSlot<PlayerServices> gPlayerServices(&gNeutralServices);

ProceduralMaterialHooks gProceduralMaterialHooks;

void PlayerServices::UpdateProceduralMaterials(bool discardQueued)
{
    if (auto* update = gProceduralMaterialHooks.update.Get())
        update(discardQueued);
}

void PlayerServices::UpdateStreamedWebArchives()
{
    UpdateAllWebArchiveStreams();
}
