#include "Runtime/Terrain/TerrainBindings.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Terrain/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"

void TerrainCollider_Set_Custom_PropTerrainData(ScriptingObjectPtr self, ScriptingObjectPtr terrainData)
{
    ScriptingObjectToObjectOrThrow<TerrainCollider>(self).SetTerrainData(ScriptingObjectToInstanceID(terrainData));
}

namespace
{
const InternalCallBinding kTerrainCalls[] = {
    {"VornaEngine.TerrainCollider::set_terrainData",
     reinterpret_cast<const void*>(&TerrainCollider_Set_Custom_PropTerrainData)},
};
}  // namespace

constinit const InternalCallBindings kTerrainInternalCalls = kTerrainCalls;

void InstallTerrainModule()
{
    AddModuleClassRegistration(&RegisterTerrainClasses);
    AddModuleInternalCalls(kTerrainInternalCalls);
}
