#include "Runtime/Terrain/TerrainBindings.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Terrain/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"

void TerrainCollider_Set_Custom_PropTerrainData(ScriptingObjectPtr self, ScriptingObjectPtr terrainData)
{
    ScriptingObjectToObjectOrThrow<TerrainCollider>(self).SetTerrainData(ScriptingObjectToInstanceID(terrainData));
}

bool TerrainData_CUSTOM_HasUser(ScriptingObjectPtr self, ScriptingObjectPtr user)
{
    const TerrainData& data = ScriptingObjectToObjectOrThrow<TerrainData>(self);
    return data.HasUser(ScriptingObjectToObject<GameObject>(user));
}

namespace
{
const InternalCallBinding kTerrainCalls[] = {
    {"VornaEngine.TerrainCollider::set_terrainData",
     reinterpret_cast<const void*>(&TerrainCollider_Set_Custom_PropTerrainData)},
    {"VornaEngine.TerrainData::HasUser", reinterpret_cast<const void*>(&TerrainData_CUSTOM_HasUser)},
};
}  // namespace

constinit const InternalCallBindings kTerrainInternalCalls = kTerrainCalls;

void InstallTerrainModule()
{
    AddModuleClassRegistration(&RegisterTerrainClasses);
    AddModuleInternalCalls(kTerrainInternalCalls);
}
