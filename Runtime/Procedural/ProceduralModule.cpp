/*
 * Forwards player and instancing calls to the procedural system through installable hooks.
 * InstallProceduralModule registers the classes and fills the hooks; from then on, a frame update
 * or loading call lands in a small adapter that looks the system up and passes the call on. The
 * adapters keep no pointer of their own, so they follow the system as it comes and goes.
 */
#include "Runtime/Procedural/ProceduralModule.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Player/ProceduralHooks.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Shaders/MaterialInstancing.h"

namespace
{
void RegisterProceduralClasses()
{
    SubstanceArchive::AddToClassRegistry();
    ProceduralMaterial::AddToClassRegistry();
    ProceduralTexture::AddToClassRegistry();
}

void UpdateProceduralSystem(bool discardQueued)
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->Update(discardQueued);
}

bool IsProceduralQueueIdle()
{
    // With no system there is no queue, so the answer is true and a caller polling for idle does
    // not wait for work that cannot exist.
    SubstanceSystem* system = GetSubstanceSystem();
    return system == nullptr || system->IsQueueIdle();
}

void BeginProceduralGeneration()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->IncrementGeneration();
}

void WaitForProceduralMaterials(LoadProgress* progress)
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->WaitUntilProcessed(progress);
}
} // namespace

Material* CopyProceduralMaterial(const Material& source)
{
    // static_cast makes no check at run time, which is why the class of source is a precondition
    // for the caller.
    return static_cast<const ProceduralMaterial&>(source).CreateCopy();
}

void InstallProceduralModule()
{
    RegisterModule({&RegisterProceduralClasses, nullptr});
    gProceduralMaterialHooks.update.Install(&UpdateProceduralSystem);
    gProceduralMaterialHooks.isQueueIdle.Install(&IsProceduralQueueIdle);
    gProceduralMaterialHooks.beginGeneration.Install(&BeginProceduralGeneration);
    gProceduralMaterialHooks.waitUntilProcessed.Install(&WaitForProceduralMaterials);
    gRefreshProceduralTextures.Install(&ProceduralMaterial::RefreshAllTextures);
    gCopyProceduralMaterial.Install(&CopyProceduralMaterial);
}
