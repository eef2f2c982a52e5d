/*
 * Keeps a terrain's settings in managed fields and mirrors them into a native terrain that is
 * built when first needed. The fields have the last word: a setter writes the field and then the
 * native copy, a getter returns the field and corrects a native copy that differs. Other instance
 * calls get their handle from InstanceObject, which builds the native terrain and sends it the
 * saved settings if there is none. OnDestroy hands the native terrain to its cleanup and clears
 * the pointer. Static helpers create a complete terrain object and re-enable terrains that their
 * data does not count as users.
 */
#include "Scripts/Engine/Terrain/Terrain.h"

#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"

namespace VornaEngine
{
using dorvan::InternalCall;

// ReattachTerrains relies on this answer: false for a terrain's game object means the terrain has
// to be disabled and enabled again.
bool TerrainData::HasUser(GameObject* user)
{
    static InternalCall<bool(TerrainData*, GameObject*)> s_Call(
        "VornaEngine.TerrainData::HasUser(VornaEngine.GameObject)");
    return s_Call(this, user);
}

// Sets defaults in the managed fields and makes no terrain call. The values reach the native side
// later, when InstanceObject first builds the native terrain, so fields changed before then are
// sent with their changed values.
void Terrain::Ctor()
{
    ScriptBehaviour::Ctor();
    m_TerrainData = nullptr;
    m_TreeDistance = 5000.0f;
    m_TreeBillboardDistance = 50.0f;
    m_TreeCrossFadeLength = 5.0f;
    m_TreeMaximumFullLODCount = 50;
    m_DetailObjectDistance = 80.0f;
    m_DetailObjectDensity = 1.0f;
    m_HeightmapPixelError = 5.0f;
    m_BasemapDistance = 1000.0f;
    m_HeightmapMaximumLOD = 0;
    m_CastShadows = true;
    m_LightmapIndex = -1;
    m_LightmapSize = 1024;
    m_DrawTreesAndFoliage = true;
    m_CollectDetailPatches = true;
    m_MaterialTemplate = nullptr;
    // Null is the mark InstanceObject tests to decide whether a native terrain still has to be
    // built.
    m_NativeTerrain = nullptr;
}

namespace
{
// The native accessors of one setting: "VornaEngine.Terrain::Internal_Get<Name>(System.IntPtr)" and
// "VornaEngine.Terrain::Internal_Set<Name>(System.IntPtr,<type>)".
template<class T>
struct TerrainSettingCalls
{
    // Both calls take the native handle and not the Terrain object, so the caller must have
    // obtained one from InstanceObject first.
    InternalCall<T(intptr_t)> get;
    InternalCall<void(intptr_t, T)> set;
};

// Makes a function that returns one shared pair of calls, set up the first time it runs. For
// TreeDistance with float and "System.Single" it defines TreeDistanceCalls(), whose setter is
// bound to "VornaEngine.Terrain::Internal_SetTreeDistance(System.IntPtr,System.Single)". Type and
// ManagedType must describe the same type, as nothing here compares them.
#define VORNA_TERRAIN_SETTING_CALLS(Name, Type, ManagedType)                                                 \
    TerrainSettingCalls<Type>& Name##Calls()                                                                  \
    {                                                                                                         \
        static TerrainSettingCalls<Type> s_Calls{                                                            \
            InternalCall<Type(intptr_t)>("VornaEngine.Terrain::Internal_Get" #Name "(System.IntPtr)"),       \
            InternalCall<void(intptr_t, Type)>("VornaEngine.Terrain::Internal_Set" #Name                      \
                                               "(System.IntPtr," ManagedType ")")};                          \
        return s_Calls;                                                                                       \
    }
// One line for each of the sixteen settings. LightmapIndex needs its pair too, although its
// property methods are written by hand further down.
VORNA_TERRAIN_SETTING_CALLS(TerrainData, TerrainData*, "VornaEngine.TerrainData")
VORNA_TERRAIN_SETTING_CALLS(TreeDistance, float, "System.Single")
VORNA_TERRAIN_SETTING_CALLS(TreeBillboardDistance, float, "System.Single")
VORNA_TERRAIN_SETTING_CALLS(TreeCrossFadeLength, float, "System.Single")
VORNA_TERRAIN_SETTING_CALLS(TreeMaximumFullLODCount, int32_t, "System.Int32")
VORNA_TERRAIN_SETTING_CALLS(DetailObjectDistance, float, "System.Single")
VORNA_TERRAIN_SETTING_CALLS(DetailObjectDensity, float, "System.Single")
VORNA_TERRAIN_SETTING_CALLS(HeightmapPixelError, float, "System.Single")
VORNA_TERRAIN_SETTING_CALLS(BasemapDistance, float, "System.Single")
VORNA_TERRAIN_SETTING_CALLS(HeightmapMaximumLOD, int32_t, "System.Int32")
VORNA_TERRAIN_SETTING_CALLS(CastShadows, bool, "System.Boolean")
VORNA_TERRAIN_SETTING_CALLS(LightmapIndex, int32_t, "System.Int32")
VORNA_TERRAIN_SETTING_CALLS(LightmapSize, int32_t, "System.Int32")
VORNA_TERRAIN_SETTING_CALLS(DrawTreesAndFoliage, bool, "System.Boolean")
VORNA_TERRAIN_SETTING_CALLS(CollectDetailPatches, bool, "System.Boolean")
VORNA_TERRAIN_SETTING_CALLS(MaterialTemplate, Material*, "VornaEngine.Material")
#undef VORNA_TERRAIN_SETTING_CALLS

template<class T>
bool SettingDiffers(T native, T managed)
{
    // Serves the float, int32_t and bool settings. A NaN is unequal even to itself, so a float
    // setting that holds NaN is sent to the native side again at each read.
    return native != managed;
}
// A plain function is preferred over the template for the same argument types, so terrain data is
// compared by the engine's object rule. Without this overload the template would compare bare
// addresses.
bool SettingDiffers(TerrainData* native, TerrainData* managed)
{
    return Object::OpInequality(native, managed);
}
// Needed for the same reason as the terrain data overload. Another setting that points to an
// engine object would need its own overload as well.
bool SettingDiffers(Material* native, Material* managed)
{
    return Object::OpInequality(native, managed);
}

// The sync rule of a read: the native copy is overwritten by the saved value when they differ.
template<class T>
T SyncedSetting(TerrainSettingCalls<T>& calls, intptr_t handle, T managed)
{
    // With 80 on the native side and 120 in the field, 120 is written to the native side and
    // returned. When both are 120, no set call is made.
    if (SettingDiffers(calls.get(handle), managed))
        calls.set(handle, managed);
    // The native value is not reported back: a change made on the native side alone stays unseen
    // by the caller and is overwritten by this read.
    return managed;
}
}  // namespace

// Returns the native handle and builds the native terrain on first use or after OnDestroy has
// cleared the pointer. Because getters, setters and events pass through here, any of them can be
// the call that builds it.
intptr_t Terrain::InstanceObject()
{
    static InternalCall<void(Terrain*)> s_Alive("VornaEngine.Terrain::MakeSureObjectIsAlive()");
    static InternalCall<intptr_t(Terrain*)> s_Construct("VornaEngine.Terrain::Construct()");
    // Runs on each call and before the pointer test, so it also covers a terrain whose native side
    // already exists.
    s_Alive(this);
    if (m_NativeTerrain == nullptr)
    {
        // The pointer is stored before anything else is sent, since Handle() is read on the next
        // line and a null pointer would make the next InstanceObject call construct a second
        // native terrain.
        m_NativeTerrain = reinterpret_cast<void*>(s_Construct(this));
        const intptr_t t = Handle();
        // Uses the raw setters with the handle at hand; the Set methods would rewrite the fields
        // and come back into InstanceObject for each setting. A new setting needs a line here too,
        // or a freshly built native terrain keeps its own value until that setting is next read or
        // written.
        TerrainDataCalls().set(t, m_TerrainData);
        TreeDistanceCalls().set(t, m_TreeDistance);
        TreeBillboardDistanceCalls().set(t, m_TreeBillboardDistance);
        TreeCrossFadeLengthCalls().set(t, m_TreeCrossFadeLength);
        TreeMaximumFullLODCountCalls().set(t, m_TreeMaximumFullLODCount);
        DetailObjectDistanceCalls().set(t, m_DetailObjectDistance);
        DetailObjectDensityCalls().set(t, m_DetailObjectDensity);
        HeightmapPixelErrorCalls().set(t, m_HeightmapPixelError);
        BasemapDistanceCalls().set(t, m_BasemapDistance);
        HeightmapMaximumLODCalls().set(t, m_HeightmapMaximumLOD);
        CastShadowsCalls().set(t, m_CastShadows);
        LightmapIndexCalls().set(t, m_LightmapIndex);
        LightmapSizeCalls().set(t, m_LightmapSize);
        DrawTreesAndFoliageCalls().set(t, m_DrawTreesAndFoliage);
        CollectDetailPatchesCalls().set(t, m_CollectDetailPatches);
        MaterialTemplateCalls().set(t, m_MaterialTemplate);
    }
    return Handle();
}

// Makes the getter and setter of one setting. The setter stores the field first, so a native
// terrain built by InstanceObject in the same call already receives the new value.
// SetTreeDistance(2000) on a terrain without a native side stores 2000, builds the native terrain
// with 2000 among its settings, then sends 2000 once more. Values are not range-checked.
#define VORNA_TERRAIN_PROPERTY(Name, Type, Field)                                                            \
    Type Terrain::Get##Name() { return SyncedSetting(Name##Calls(), InstanceObject(), Field); }               \
    void Terrain::Set##Name(Type value)                                                                       \
    {                                                                                                         \
        Field = value;                                                                                        \
        Name##Calls().set(InstanceObject(), value);                                                           \
    }
// Fifteen of the sixteen settings; LightmapIndex is left out because the macro would name its
// setter SetLightmapIndex, which is a separate method of this class.
VORNA_TERRAIN_PROPERTY(TerrainData, TerrainData*, m_TerrainData)
VORNA_TERRAIN_PROPERTY(TreeDistance, float, m_TreeDistance)
VORNA_TERRAIN_PROPERTY(TreeBillboardDistance, float, m_TreeBillboardDistance)
VORNA_TERRAIN_PROPERTY(TreeCrossFadeLength, float, m_TreeCrossFadeLength)
VORNA_TERRAIN_PROPERTY(TreeMaximumFullLODCount, int32_t, m_TreeMaximumFullLODCount)
VORNA_TERRAIN_PROPERTY(DetailObjectDistance, float, m_DetailObjectDistance)
VORNA_TERRAIN_PROPERTY(DetailObjectDensity, float, m_DetailObjectDensity)
VORNA_TERRAIN_PROPERTY(HeightmapPixelError, float, m_HeightmapPixelError)
VORNA_TERRAIN_PROPERTY(BasemapDistance, float, m_BasemapDistance)
VORNA_TERRAIN_PROPERTY(HeightmapMaximumLOD, int32_t, m_HeightmapMaximumLOD)
VORNA_TERRAIN_PROPERTY(CastShadows, bool, m_CastShadows)
VORNA_TERRAIN_PROPERTY(LightmapSize, int32_t, m_LightmapSize)
VORNA_TERRAIN_PROPERTY(DrawTreesAndFoliage, bool, m_DrawTreesAndFoliage)
VORNA_TERRAIN_PROPERTY(CollectDetailPatches, bool, m_CollectDetailPatches)
VORNA_TERRAIN_PROPERTY(MaterialTemplate, Material*, m_MaterialTemplate)
#undef VORNA_TERRAIN_PROPERTY

int32_t Terrain::GetLightmapIndex()
{
    // Follows the same read rule as the generated getters, including the write to a native copy
    // that differs.
    return SyncedSetting(LightmapIndexCalls(), InstanceObject(), m_LightmapIndex);
}

// The setter behind the script property set_lightmapIndex. It carries a longer name because
// SetLightmapIndex is registered as a script method of its own.
void Terrain::SetLightmapIndexProperty(int32_t value)
{
    m_LightmapIndex = value;
    LightmapIndexCalls().set(InstanceObject(), value);
}

// These flags have no managed field. They are read straight from the native terrain, and
// InstanceObject does not send them again when it builds a new one.
int32_t Terrain::GetEditorRenderFlags()
{
    static InternalCall<int32_t(intptr_t)> s_Call("VornaEngine.Terrain::GetEditorRenderFlags(System.IntPtr)");
    return s_Call(InstanceObject());
}

void Terrain::SetEditorRenderFlags(int32_t flags)
{
    static InternalCall<void(intptr_t, int32_t)> s_Call(
        "VornaEngine.Terrain::SetEditorRenderFlags(System.IntPtr,System.Int32)");
    s_Call(InstanceObject(), flags);
}

// Passing through InstanceObject means the saved settings are in the native terrain before its
// enable call runs, even if this is the first use.
void Terrain::OnEnable()
{
    static InternalCall<void(intptr_t)> s_Call("VornaEngine.Terrain::Internal_OnEnable(System.IntPtr)");
    s_Call(InstanceObject());
}

// Also called by OnDestroy and ReattachTerrains. On a terrain without a native side it builds one
// first, as the other calls do.
void Terrain::OnDisable()
{
    static InternalCall<void(intptr_t)> s_Call("VornaEngine.Terrain::Internal_OnDisable(System.IntPtr)");
    s_Call(InstanceObject());
}

// The order matters: the native terrain is disabled while its handle is still valid, then cleaned
// up, then forgotten.
void Terrain::OnDestroy()
{
    static InternalCall<void(intptr_t)> s_Cleanup("VornaEngine.Terrain::Cleanup(System.IntPtr)");
    OnDisable();
    // Handle() is enough here, because OnDisable has just gone through InstanceObject and so the
    // pointer is set.
    s_Cleanup(Handle());
    // Keeps a later call from using the handle that was cleaned up; InstanceObject would see null
    // and build a new native terrain from the fields.
    m_NativeTerrain = nullptr;
}

// The managed signature names the TerrainChangedFlags enum, while this side passes the number as a
// plain int32_t and does not interpret it.
void Terrain::OnTerrainChanged(int32_t flags)
{
    static InternalCall<void(intptr_t, int32_t)> s_Call(
        "VornaEngine.Terrain::Internal_OnTerrainChanged(System.IntPtr,VornaEngine.TerrainChangedFlags)");
    s_Call(InstanceObject(), flags);
}

float Terrain::SampleHeight(Vector3 worldPosition)
{
    // Unlike the setting calls, this one takes both the Terrain object and its native handle, with
    // the position passed by address.
    static InternalCall<float(Terrain*, intptr_t, Vector3*)> s_Call(
        "VornaEngine.Terrain::INTERNAL_CALL_Internal_SampleHeight(VornaEngine.Terrain,System.IntPtr,"
        "VornaEngine.Vector3&)");
    const intptr_t t = InstanceObject();
    return s_Call(this, t, &worldPosition);
}

Vector3 Terrain::GetPosition()
{
    static InternalCall<Vector3(intptr_t)> s_Call("VornaEngine.Terrain::Internal_GetPosition(System.IntPtr)");
    // Needs just the handle and returns the vector by value, so the position is asked for anew on
    // each call and not cached.
    return s_Call(InstanceObject());
}

void Terrain::Flush()
{
    static InternalCall<void(intptr_t)> s_Call("VornaEngine.Terrain::Internal_Flush(System.IntPtr)");
    s_Call(InstanceObject());
}

void Terrain::ApplyDelayedHeightmapModification()
{
    static InternalCall<void(intptr_t)> s_Call(
        "VornaEngine.Terrain::Internal_ApplyDelayedHeightmapModification(System.IntPtr)");
    s_Call(InstanceObject());
}

void Terrain::AddTreeInstance(TreeInstance instance)
{
    static InternalCall<void(Terrain*, intptr_t, TreeInstance*)> s_Call(
        "VornaEngine.Terrain::INTERNAL_CALL_Internal_AddTreeInstance(VornaEngine.Terrain,System.IntPtr,"
        "VornaEngine.TreeInstance&)");
    const intptr_t t = InstanceObject();
    // Sends the address of this function's own copy, so the caller's tree instance stays
    // untouched.
    s_Call(this, t, &instance);
}

// Position, radius and prototype index go to the native side unchecked; the position has two
// components here, where SampleHeight takes three.
void Terrain::RemoveTrees(Vector2 position, float radius, int32_t prototypeIndex)
{
    static InternalCall<void(Terrain*, intptr_t, Vector2*, float, int32_t)> s_Call(
        "VornaEngine.Terrain::INTERNAL_CALL_Internal_RemoveTrees(VornaEngine.Terrain,System.IntPtr,"
        "VornaEngine.Vector2&,System.Single,System.Int32)");
    const intptr_t t = InstanceObject();
    s_Call(this, t, &position, radius, prototypeIndex);
}

// Tells this terrain alone about its neighbours. No matching call is made for the others, so two
// adjoining terrains each need their own SetNeighbors call.
void Terrain::SetNeighbors(Terrain* left, Terrain* top, Terrain* right, Terrain* bottom)
{
    static InternalCall<void(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t)> s_Call(
        "VornaEngine.Terrain::Internal_SetNeighbors(System.IntPtr,System.IntPtr,System.IntPtr,System.IntPtr,"
        "System.IntPtr)");
    const auto instanceOf = [](Terrain* neighbor) -> intptr_t {
        // A missing neighbour becomes handle 0. For a present one InstanceObject is used and not
        // Handle(), so a neighbour that has no native terrain yet gets it built here.
        return Object::OpInequality(neighbor, nullptr) ? neighbor->InstanceObject() : 0;
    };
    const intptr_t t = InstanceObject();
    // The native order is left, top, right, bottom. With just a left neighbour, the call receives
    // this terrain's handle, the neighbour's handle and three zeros.
    s_Call(t, instanceOf(left), instanceOf(top), instanceOf(right), instanceOf(bottom));
}

Terrain* Terrain::GetActiveTerrain()
{
    static InternalCall<Terrain*()> s_Call("VornaEngine.Terrain::get_activeTerrain()");
    return s_Call();
}

// The array comes straight from the engine; ReattachTerrains treats a null result as no terrains.
dorvan::Array<Terrain*>* Terrain::GetActiveTerrains()
{
    static InternalCall<dorvan::Array<Terrain*>*()> s_Call("VornaEngine.Terrain::get_activeTerrains()");
    return s_Call();
}

// Builds a static game object with a terrain and a terrain collider that share the same data. The
// data argument is not tested, so null is passed to both components.
GameObject* Terrain::CreateTerrainObject(TerrainData* assignTerrain)
{
    GameObject* gameObject = GameObject::New(dorvan::NewStringUtf8("Terrain"));
    gameObject->AddComponent<Terrain>();
    gameObject->AddComponent<TerrainCollider>();
    gameObject->SetIsStatic(true);
    Terrain* terrain = gameObject->GetComponent<Terrain>();
    auto* collider = gameObject->GetComponent<TerrainCollider>();
    // The components are looked up again after being added, and a missing one raises a null
    // reference before any data is assigned.
    if (terrain == nullptr || collider == nullptr)
        dorvan::RaiseNullReference();
    collider->SetTerrainData(assignTerrain);
    // Goes through InstanceObject, so the native terrain exists and has its data by the time
    // OnEnable is called below.
    terrain->SetTerrainData(assignTerrain);
    terrain->OnEnable();
    return gameObject;
}

// Brings the active terrains back in line with their data. A terrain without data is disabled, one
// whose data does not list its game object as a user is disabled and enabled again, and one that
// is listed is left alone.
void Terrain::ReattachTerrains()
{
    // A copy: disabling and enabling change the active set.
    dorvan::Array<Terrain*>* active = GetActiveTerrains();
    auto* terrains = dorvan::List<Terrain*>::New();
    // The null test is part of the loop condition, so a null array leaves the list empty and the
    // second loop does nothing.
    for (size_t i = 0; active != nullptr && i < active->Length(); ++i)
        terrains->Add((*active)[i]);
    for (int32_t i = 0; i < terrains->Count(); ++i)
    {
        Terrain* terrain = terrains->Get(i);
        // GetTerrainData is a synced read, so the native terrain is also given the saved data here
        // if the two differ.
        if (Object::OpEquality(terrain->GetTerrainData(), nullptr))
            terrain->OnDisable();
        else if (!terrain->GetTerrainData()->HasUser(terrain->GetGameObject()))
        {
            // Disable comes first so that the enable call starts from a detached terrain instead
            // of enabling one that is already active.
            terrain->OnDisable();
            terrain->OnEnable();
        }
    }
}

DORVAN_DEFINE_CLASS(TerrainData, "VornaEngine", "TerrainData", kEngineAssemblyName, Object)
{
    c.Method<&TerrainData::HasUser>("HasUser");
}
DORVAN_DEFINE_VALUE_TYPE(TreeInstance, "VornaEngine", "TreeInstance", kEngineAssemblyName)
{
    c.Field("position", &TreeInstance::position);
    c.Field("widthScale", &TreeInstance::widthScale);
    c.Field("heightScale", &TreeInstance::heightScale);
    c.Field("color", &TreeInstance::color);
    c.Field("lightmapColor", &TreeInstance::lightmapColor);
    // Scripts see this field as "index" although the C++ member is prototypeIndex; the string is
    // the name to keep.
    c.Field("index", &TreeInstance::prototypeIndex);
}
// Maps the C++ members to their script names. The settings are private fields marked with
// SerializeField, while scripts read and change them through the get_ and set_ methods, which keep
// the native copy in step.
DORVAN_DEFINE_CLASS(Terrain, "VornaEngine", "Terrain", kEngineAssemblyName, ScriptBehaviour)
{
    c.Field("m_TerrainData", &Terrain::m_TerrainData, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_TreeDistance", &Terrain::m_TreeDistance, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_TreeBillboardDistance", &Terrain::m_TreeBillboardDistance, dorvan::kFieldPrivate)
        .Attribute<SerializeField>();
    c.Field("m_TreeCrossFadeLength", &Terrain::m_TreeCrossFadeLength, dorvan::kFieldPrivate)
        .Attribute<SerializeField>();
    c.Field("m_TreeMaximumFullLODCount", &Terrain::m_TreeMaximumFullLODCount, dorvan::kFieldPrivate)
        .Attribute<SerializeField>();
    c.Field("m_DetailObjectDistance", &Terrain::m_DetailObjectDistance, dorvan::kFieldPrivate)
        .Attribute<SerializeField>();
    c.Field("m_DetailObjectDensity", &Terrain::m_DetailObjectDensity, dorvan::kFieldPrivate)
        .Attribute<SerializeField>();
    c.Field("m_HeightmapPixelError", &Terrain::m_HeightmapPixelError, dorvan::kFieldPrivate)
        .Attribute<SerializeField>();
    c.Field("m_BasemapDistance", &Terrain::m_BasemapDistance, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_HeightmapMaximumLOD", &Terrain::m_HeightmapMaximumLOD, dorvan::kFieldPrivate)
        .Attribute<SerializeField>();
    c.Field("m_CastShadows", &Terrain::m_CastShadows, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_LightmapIndex", &Terrain::m_LightmapIndex, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_LightmapSize", &Terrain::m_LightmapSize, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_DrawTreesAndFoliage", &Terrain::m_DrawTreesAndFoliage, dorvan::kFieldPrivate)
        .Attribute<SerializeField>();
    c.Field("m_CollectDetailPatches", &Terrain::m_CollectDetailPatches, dorvan::kFieldPrivate)
        .Attribute<SerializeField>();
    c.Field("m_MaterialTemplate", &Terrain::m_MaterialTemplate, dorvan::kFieldPrivate).Attribute<SerializeField>();
    // Registered without SerializeField, unlike the settings: a native pointer has no meaning
    // outside the running process, and InstanceObject can build a new native terrain from the
    // saved fields.
    c.Field("m_NativeTerrain", &Terrain::m_NativeTerrain, dorvan::kFieldPrivate);
    c.Constructor<&Terrain::Ctor>();
    c.Method<&Terrain::OnEnable>("OnEnable");
    c.Method<&Terrain::OnDisable>("OnDisable");
    c.Method<&Terrain::OnDestroy>("OnDestroy");
    c.Method<&Terrain::OnTerrainChanged>("OnTerrainChanged");
    // A different entry from set_lightmapIndex below, which is bound to SetLightmapIndexProperty.
    c.Method<&Terrain::SetLightmapIndex>("SetLightmapIndex");
    c.Method<&Terrain::ShiftLightmapIndex>("ShiftLightmapIndex");
    c.Method<&Terrain::GetTerrainData>("get_terrainData");
    c.Method<&Terrain::SetTerrainData>("set_terrainData");
    c.Method<&Terrain::GetTreeDistance>("get_treeDistance");
    c.Method<&Terrain::SetTreeDistance>("set_treeDistance");
    c.Method<&Terrain::GetTreeBillboardDistance>("get_treeBillboardDistance");
    c.Method<&Terrain::SetTreeBillboardDistance>("set_treeBillboardDistance");
    c.Method<&Terrain::GetTreeCrossFadeLength>("get_treeCrossFadeLength");
    c.Method<&Terrain::SetTreeCrossFadeLength>("set_treeCrossFadeLength");
    c.Method<&Terrain::GetTreeMaximumFullLODCount>("get_treeMaximumFullLODCount");
    c.Method<&Terrain::SetTreeMaximumFullLODCount>("set_treeMaximumFullLODCount");
    c.Method<&Terrain::GetDetailObjectDistance>("get_detailObjectDistance");
    c.Method<&Terrain::SetDetailObjectDistance>("set_detailObjectDistance");
    c.Method<&Terrain::GetDetailObjectDensity>("get_detailObjectDensity");
    c.Method<&Terrain::SetDetailObjectDensity>("set_detailObjectDensity");
    c.Method<&Terrain::GetHeightmapPixelError>("get_heightmapPixelError");
    c.Method<&Terrain::SetHeightmapPixelError>("set_heightmapPixelError");
    c.Method<&Terrain::GetBasemapDistance>("get_basemapDistance");
    c.Method<&Terrain::SetBasemapDistance>("set_basemapDistance");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // The deprecation warning is silenced around these two registrations alone, so the old script
    // names stay available while other uses in this code would still be reported.
    c.Method<&Terrain::GetBaseDistance>("get_baseDistance");
    c.Method<&Terrain::SetBaseDistance>("set_baseDistance");
#pragma GCC diagnostic pop
    c.Method<&Terrain::GetHeightmapMaximumLOD>("get_heightmapMaximumLOD");
    c.Method<&Terrain::SetHeightmapMaximumLOD>("set_heightmapMaximumLOD");
    c.Method<&Terrain::GetCastShadows>("get_castShadows");
    c.Method<&Terrain::SetCastShadows>("set_castShadows");
    c.Method<&Terrain::GetLightmapIndex>("get_lightmapIndex");
    c.Method<&Terrain::SetLightmapIndexProperty>("set_lightmapIndex");
    c.Method<&Terrain::GetLightmapSize>("get_lightmapSize");
    c.Method<&Terrain::SetLightmapSize>("set_lightmapSize");
    c.Method<&Terrain::GetDrawTreesAndFoliage>("get_drawTreesAndFoliage");
    c.Method<&Terrain::SetDrawTreesAndFoliage>("set_drawTreesAndFoliage");
    c.Method<&Terrain::GetCollectDetailPatches>("get_collectDetailPatches");
    c.Method<&Terrain::SetCollectDetailPatches>("set_collectDetailPatches");
    c.Method<&Terrain::GetMaterialTemplate>("get_materialTemplate");
    c.Method<&Terrain::SetMaterialTemplate>("set_materialTemplate");
    c.Method<&Terrain::GetEditorRenderFlags>("get_editorRenderFlags");
    c.Method<&Terrain::SetEditorRenderFlags>("set_editorRenderFlags");
    c.Method<&Terrain::SampleHeight>("SampleHeight");
    c.Method<&Terrain::GetPosition>("GetPosition");
    c.Method<&Terrain::Flush>("Flush");
    c.Method<&Terrain::ApplyDelayedHeightmapModification>("ApplyDelayedHeightmapModification");
    c.Method<&Terrain::AddTreeInstance>("AddTreeInstance");
    c.Method<&Terrain::RemoveTrees>("RemoveTrees");
    c.Method<&Terrain::SetNeighbors>("SetNeighbors");
    c.Method<&Terrain::GetActiveTerrain>("get_activeTerrain");
    c.Method<&Terrain::GetActiveTerrains>("get_activeTerrains");
    c.Method<&Terrain::CreateTerrainObject>("CreateTerrainObject");
    c.Method<&Terrain::ReattachTerrains>("ReattachTerrains");
}
}  // namespace VornaEngine
