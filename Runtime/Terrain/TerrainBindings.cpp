/*
 * Carries script calls on terrains over to the native objects. Terrain_CUSTOM_Construct makes a
 * NativeTerrain and returns its handle; later calls pass that handle back and look it up again
 * through NativeTerrainOrThrow, so a dead terrain raises instead of being used. The object lives
 * until Terrain_CUSTOM_Cleanup gets the same handle. The active terrain queries go the other way,
 * from a native terrain to its managed component by way of GetTerrainComponent.
 * TerrainModule::Register enters the call table together with the terrain classes.
 */
#include "Runtime/Terrain/TerrainBindings.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Terrain/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/NativeTerrain.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Shaders/Material.h"

#include <list>
#include <vector>

namespace
{
// Gives null for a component that does not resolve, for callers that must not raise; the next
// function is the raising counterpart.
ScriptBehaviour* ScriptingObjectToScriptBehaviour(ScriptingObjectPtr object)
{
    return ScriptingObjectToObject<ScriptBehaviour>(object);
}

ScriptBehaviour& ScriptingObjectToScriptBehaviourOrThrow(ScriptingObjectPtr object)
{
    return ScriptingObjectToObjectOrThrow<ScriptBehaviour>(object);
}

TerrainData& ScriptingObjectToTerrainDataOrThrow(ScriptingObjectPtr object)
{
    return ScriptingObjectToObjectOrThrow<TerrainData>(object);
}
}  // namespace

void TerrainCollider_Set_Custom_PropTerrainData(ScriptingObjectPtr self, ScriptingObjectPtr terrainData)
{
    // The collider gets an instance ID, which it compares with the reference it holds before it
    // makes its shape again.
    ScriptingObjectToObjectOrThrow<TerrainCollider>(self).SetTerrainData(ScriptingObjectToInstanceID(terrainData));
}

bool TerrainData_CUSTOM_HasUser(ScriptingObjectPtr self, ScriptingObjectPtr user)
{
    const TerrainData& data = ScriptingObjectToTerrainDataOrThrow(self);
    // A null user is looked up as instance ID 0 and raises nothing.
    return data.HasUser(ScriptingObjectToObject<GameObject>(user));
}

NativeTerrain& NativeTerrainOrThrow(intptr_t handle)
{
    NativeTerrain* terrain = NativeTerrain::FromHandle(handle);
    // The raise must not return, because the next statement dereferences the pointer.
    if (terrain == nullptr)
        RaiseNullReferenceException(nullptr);
    return *terrain;
}

// Walks the components in order and answers with the first script whose class is Terrain or
// derives from it.
ScriptingObjectPtr GetTerrainComponent(NativeTerrain* terrain)
{
    GameObject* gameObject = terrain != nullptr ? terrain->GetGameObject() : nullptr;
    if (gameObject == nullptr)
        return nullptr;
    ScriptingClassPtr terrainClass = ScriptingClassFromName("VornaEngine.dll", "VornaEngine", "Terrain");
    if (terrainClass == nullptr)
        return nullptr;
    for (int index = 0; index < gameObject->GetComponentCount(); ++index)
    {
        Component* component = gameObject->GetComponentAtIndex(index);
        // The native class is checked first, as the static_cast below is valid only for a
        // ScriptBehaviour.
        if (component == nullptr || !IsDerivedFromClassID(component->GetClassID(), ScriptBehaviour::kClassID))
            continue;
        auto* behaviour = static_cast<ScriptBehaviour*>(component);
        ScriptingObjectPtr instance = behaviour->GetInstance();
        // A script component without a managed instance has no class to compare, so the search
        // goes on past it.
        if (instance == nullptr)
            continue;
        ScriptingClassPtr klass = ScriptingObjectGetClass(instance);
        if (klass == terrainClass || ScriptingClassIsSubclassOf(klass, terrainClass))
            return instance;
    }
    return nullptr;
}

void Terrain_CUSTOM_MakeSureObjectIsAlive(ScriptingObjectPtr self)
{
    // Resolving loads the component when it is not yet in memory; a missing one raises nothing here.
    ScriptingObjectToScriptBehaviour(self);
}

intptr_t Terrain_CUSTOM_Construct(ScriptingObjectPtr self)
{
    // A missing component raises here, before the allocation, so no terrain is left without an
    // owner.
    ScriptBehaviour& behaviour = ScriptingObjectToScriptBehaviourOrThrow(self);
    auto* terrain = new NativeTerrain(behaviour.GetGameObjectPtr());
    return terrain->GetHandle();
}

void Terrain_CUSTOM_Cleanup(intptr_t handle)
{
    // Deleting null does nothing, so a zero handle, or one that was already cleaned up, has no
    // effect here.
    delete NativeTerrain::FromHandle(handle);
}

int Terrain_CUSTOM_GetEditorRenderFlags(intptr_t t)
{
    return NativeTerrainOrThrow(t).GetEditorRenderFlags();
}

void Terrain_CUSTOM_SetEditorRenderFlags(intptr_t t, int flags)
{
    NativeTerrainOrThrow(t).SetEditorRenderFlags(flags);
}

ScriptingObjectPtr Terrain_CUSTOM_Internal_GetTerrainData(intptr_t t)
{
    return GetOrCreateScriptingWrapper(NativeTerrainOrThrow(t).GetTerrainData());
}

void Terrain_CUSTOM_Internal_SetTerrainData(intptr_t t, ScriptingObjectPtr terrainData)
{
    NativeTerrainOrThrow(t).SetTerrainData(ScriptingObjectToInstanceID(terrainData));
}

ScriptingObjectPtr Terrain_CUSTOM_Internal_GetMaterialTemplate(intptr_t t)
{
    // The terrain holds its template by instance ID, so the material is resolved anew on each
    // read.
    return GetOrCreateScriptingWrapper(PPtr<Material>::Resolve(NativeTerrainOrThrow(t).GetMaterialTemplateID()));
}

void Terrain_CUSTOM_Internal_SetMaterialTemplate(intptr_t t, ScriptingObjectPtr material)
{
    // The terrain is looked up first: a dead handle raises before the material is touched.
    NativeTerrain& terrain = NativeTerrainOrThrow(t);
    Material* native = ScriptingObjectToObject<Material>(material);
    // An ID of 0 stands for no template. A material that does not resolve is stored as 0 too,
    // rather than under its old ID.
    terrain.SetMaterialTemplate(native != nullptr ? native->GetInstanceID() : 0);
}

// Each use makes a getter and setter pair. VORNA_TERRAIN_PROPERTY(TreeDistance, float) yields
// Terrain_CUSTOM_Internal_GetTreeDistance and Terrain_CUSTOM_Internal_SetTreeDistance, which call
// GetTreeDistance and SetTreeDistance on the terrain. The name must therefore match
// NativeTerrain's accessors exactly.
#define VORNA_TERRAIN_PROPERTY(Name, Type)                                                                   \
    Type Terrain_CUSTOM_Internal_Get##Name(intptr_t t) { return NativeTerrainOrThrow(t).Get##Name(); }      \
    void Terrain_CUSTOM_Internal_Set##Name(intptr_t t, Type value) { NativeTerrainOrThrow(t).Set##Name(value); }
#define VORNA_TERRAIN_FLAG(Name)                                                                             \
    bool Terrain_CUSTOM_Internal_Get##Name(intptr_t t) { return NativeTerrainOrThrow(t).Get##Name(); }      \
    void Terrain_CUSTOM_Internal_Set##Name(intptr_t t, bool value) { NativeTerrainOrThrow(t).Set##Name(value); }

// The header declares the pairs for DetailObjectDensity and CastShadows by hand, so their names
// and types have to agree with it.
VORNA_TERRAIN_PROPERTY(TreeDistance, float)
VORNA_TERRAIN_PROPERTY(TreeBillboardDistance, float)
VORNA_TERRAIN_PROPERTY(TreeCrossFadeLength, float)
VORNA_TERRAIN_PROPERTY(TreeMaximumFullLODCount, int)
VORNA_TERRAIN_PROPERTY(DetailObjectDistance, float)
VORNA_TERRAIN_PROPERTY(DetailObjectDensity, float)
VORNA_TERRAIN_PROPERTY(HeightmapPixelError, float)
VORNA_TERRAIN_PROPERTY(HeightmapMaximumLOD, int)
VORNA_TERRAIN_PROPERTY(BasemapDistance, float)
VORNA_TERRAIN_PROPERTY(LightmapIndex, int)
VORNA_TERRAIN_FLAG(CastShadows)
VORNA_TERRAIN_FLAG(DrawTreesAndFoliage)
VORNA_TERRAIN_FLAG(CollectDetailPatches)
#undef VORNA_TERRAIN_PROPERTY
#undef VORNA_TERRAIN_FLAG

int Terrain_CUSTOM_Internal_GetLightmapSize(intptr_t t)
{
    return NativeTerrainOrThrow(t).GetLightmapSize();
}

// The handle is still looked up, so a dead terrain raises here as it does in the getter.
void Terrain_CUSTOM_Internal_SetLightmapSize(intptr_t t, int)
{
    // Nothing reads the lightmap size: the stored 1024 stays.
    NativeTerrainOrThrow(t);
}

// The managed terrain in front is unused; the handle alone picks the terrain. The position comes
// by address and must not be null.
float Terrain_CUSTOM_INTERNAL_CALL_Internal_SampleHeight(ScriptingObjectPtr, intptr_t t, const Vector3f* position)
{
    return NativeTerrainOrThrow(t).SampleHeight(*position);
}

void Terrain_CUSTOM_Internal_ApplyDelayedHeightmapModification(intptr_t t)
{
    NativeTerrainOrThrow(t).ApplyDelayedHeightmapModification();
}

void Terrain_CUSTOM_INTERNAL_CALL_Internal_AddTreeInstance(ScriptingObjectPtr, intptr_t t, const TreeInstance* tree)
{
    NativeTerrainOrThrow(t).AddTreeInstance(*tree);
}

// The sides run round the terrain: -X, +Z, +X, -Z. All four are plain integers, so the compiler
// does not notice two swapped ones. Only the terrain's own handle can raise.
void Terrain_CUSTOM_Internal_SetNeighbors(intptr_t t, intptr_t negativeX, intptr_t positiveZ, intptr_t positiveX,
                                          intptr_t negativeZ)
{
    // A zero or unknown neighbour handle means no neighbour on that side.
    NativeTerrainOrThrow(t).SetNeighbors(NativeTerrain::FromHandle(negativeX), NativeTerrain::FromHandle(positiveZ),
                                         NativeTerrain::FromHandle(positiveX), NativeTerrain::FromHandle(negativeZ));
}

Vector3f Terrain_CUSTOM_Internal_GetPosition(intptr_t t)
{
    return NativeTerrainOrThrow(t).GetPosition();
}

void Terrain_CUSTOM_Internal_Flush(intptr_t t)
{
    NativeTerrainOrThrow(t).Flush();
}

void Terrain_CUSTOM_INTERNAL_CALL_Internal_RemoveTrees(ScriptingObjectPtr, intptr_t t, const Vector2f* position,
                                                       float radius, int prototypeIndex)
{
    NativeTerrainOrThrow(t).RemoveTrees(*position, radius, prototypeIndex);
}

void Terrain_CUSTOM_Internal_OnTerrainChanged(intptr_t t, int flags)
{
    NativeTerrainOrThrow(t).OnTerrainChanged(flags);
}

void Terrain_CUSTOM_Internal_OnEnable(intptr_t t)
{
    NativeTerrainOrThrow(t).OnEnable();
}

void Terrain_CUSTOM_Internal_OnDisable(intptr_t t)
{
    NativeTerrainOrThrow(t).OnDisable();
}

ScriptingObjectPtr Terrain_Get_Custom_PropActiveTerrain()
{
    ITerrainManager* manager = GetITerrainManager();
    // With a manager but no active terrain the result is null too, since GetTerrainComponent
    // accepts a null terrain.
    return manager != nullptr ? GetTerrainComponent(manager->GetActiveTerrain()) : nullptr;
}

ScriptingArrayPtr Terrain_Get_Custom_PropActiveTerrains()
{
    ITerrainManager* manager = GetITerrainManager();
    // The copy keeps the count fixed between making the array and filling it.
    std::vector<NativeTerrain*> terrains;
    if (manager != nullptr)
        terrains.assign(manager->GetActiveTerrains().begin(), manager->GetActiveTerrains().end());
    ScriptingClassPtr terrainClass = ScriptingClassFromName("VornaEngine.dll", "VornaEngine", "Terrain");
    // Without the engine's scripts loaded there is no component class; the slots are null anyway.
    if (terrainClass == nullptr)
        terrainClass = ScriptingClassFromName("mscorlib", "System", "Object");
    ScriptingArrayPtr array = ScriptingArrayNew(terrainClass, sizeof(void*), terrains.size());
    // A terrain without a managed component keeps its place as a null element: of three terrains
    // with none on the second, the array has three elements and the middle one is null. If the
    // array could not be made, the loop does not run and null is returned.
    for (size_t index = 0; array != nullptr && index < terrains.size(); ++index)
        ScriptingArraySetObjectElement(array, index, GetTerrainComponent(terrains[index]));
    return array;
}

namespace
{
const InternalCallBinding kTerrainCalls[] = {
#include "Runtime/Terrain/TerrainBindings.calls.inc"
};
}  // namespace

// constinit has the value set at compile time, so it can be read before other globals are
// initialised. The header's extern declaration makes the constant visible outside this source.
constinit const InternalCallBindings kTerrainInternalCalls = kTerrainCalls;

namespace
{
void RegisterTerrainManagedCalls()
{
    AddModuleInternalCalls(kTerrainInternalCalls);
}
}  // namespace

void TerrainModule::Register()
{
    RegisterModule({&RegisterTerrainClasses, &RegisterTerrainManagedCalls});
}
