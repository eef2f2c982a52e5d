/*
 * Forwards script requests for assets, asset bundles, script-defined data objects and device facts
 * to the engine, then registers the classes with the managed runtime. Loads are described by a
 * path or name and a reflection type, and the typed templates in the header build on the untyped
 * functions here by adding a checked cast. The request classes either repeat a load from the path
 * and type stored in their fields or, for a bundle being created, ask the engine for the result.
 * Nothing loaded is cached here, so each call goes to the engine.
 */
#include "Scripts/Engine/Assets/Resources.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

namespace VornaEngine
{
using dorvan::InternalCall;
using dorvan::ReflectionType;
using dorvan::String;

// The untyped base of the other resource loads: LoadAny, the Load template and
// ResourceRequest::GetAsset all come through here. The result is returned unchecked, and the
// template adds the cast to T.
VornaEngine::Object* Resources::Load(String* path, ReflectionType* type)
{
    static InternalCall<VornaEngine::Object*(String*, ReflectionType*)> s_Call(
        "VornaEngine.Resources::Load(System.String,System.Type)");
    return s_Call(path, type);
}

VornaEngine::Object* Resources::LoadAny(String* path)
{
    // Object is written with its namespace because Resources derives from dorvan::Object: inside
    // this class the bare name would find that base, and the load would be asked for the wrong
    // type.
    return Load(path, dorvan::GetReflectionType(VornaEngine::Object::StaticClass()));
}

dorvan::Array<VornaEngine::Object*>* Resources::FindObjectsOfTypeAll(ReflectionType* type)
{
    static InternalCall<dorvan::Array<VornaEngine::Object*>*(ReflectionType*)> s_Call(
        "VornaEngine.Resources::FindObjectsOfTypeAll(System.Type)");
    return s_Call(type);
}

// Takes the type first and the path second, the reverse of Load; the order has to match the
// signature in the string.
VornaEngine::Object* Resources::GetBuiltinResource(ReflectionType* type, String* path)
{
    static InternalCall<VornaEngine::Object*(ReflectionType*, String*)> s_Call(
        "VornaEngine.Resources::GetBuiltinResource(System.Type,System.String)");
    return s_Call(type, path);
}

// AssetBundleRequest::GetAsset calls this with its stored path as the name. The receiver goes
// through NullCheck before it is handed to the engine, as in the two AssetBundleCreateRequest
// methods.
VornaEngine::Object* AssetBundle::Load(String* name, ReflectionType* type)
{
    static InternalCall<VornaEngine::Object*(AssetBundle*, String*, ReflectionType*)> s_Call(
        "VornaEngine.AssetBundle::Load(System.String,System.Type)");
    return s_Call(dorvan::NullCheck(this), name, type);
}

// Unlike the other two request classes, this one keeps no path or type of its own; the engine
// works out the bundle from the request object.
AssetBundle* AssetBundleCreateRequest::GetAssetBundle()
{
    static InternalCall<AssetBundle*(AssetBundleCreateRequest*)> s_Call(
        "VornaEngine.AssetBundleCreateRequest::get_assetBundle()");
    return s_Call(dorvan::NullCheck(this));
}

void AssetBundleCreateRequest::DisableCompatibilityChecks()
{
    static InternalCall<void(AssetBundleCreateRequest*)> s_Call(
        "VornaEngine.AssetBundleCreateRequest::DisableCompatibilityChecks()");
    s_Call(dorvan::NullCheck(this));
}

// Receives the managed object already allocated. The engine function is given that object as an
// explicit parameter and returns nothing, so the binding is made on the object itself.
void ScriptableObject::Ctor()
{
    static InternalCall<void(ScriptableObject*)> s_Call(
        "VornaEngine.ScriptableObject::Internal_CreateScriptableObject(VornaEngine.ScriptableObject)");
    s_Call(this);
}

ScriptableObject* ScriptableObject::CreateInstance(String* className)
{
    static InternalCall<ScriptableObject*(String*)> s_Call("VornaEngine.ScriptableObject::CreateInstance(System.String)");
    return s_Call(className);
}

// The CreateInstance template calls this with the type of T and casts the result. The engine
// function has its own name here, although scripts see both forms as CreateInstance.
ScriptableObject* ScriptableObject::CreateInstanceFromType(ReflectionType* type)
{
    static InternalCall<ScriptableObject*(ReflectionType*)> s_Call(
        "VornaEngine.ScriptableObject::CreateInstanceFromType(System.Type)");
    return s_Call(type);
}

// A static getter has no receiver, so its call signature is empty. The getters below follow the
// same form and ask the engine afresh on each read.
int32_t SystemInfo::GetProcessorCount()
{
    static InternalCall<int32_t()> s_Call("VornaEngine.SystemInfo::get_processorCount()");
    return s_Call();
}

String* SystemInfo::GetGraphicsDeviceVersion()
{
    static InternalCall<String*()> s_Call("VornaEngine.SystemInfo::get_graphicsDeviceVersion()");
    return s_Call();
}

int32_t SystemInfo::GetGraphicsShaderLevel()
{
    static InternalCall<int32_t()> s_Call("VornaEngine.SystemInfo::get_graphicsShaderLevel()");
    return s_Call();
}

// The colour space comes back as the engine's plain integer; no conversion to an enumeration is
// made here.
int32_t QualitySettings::GetActiveColorSpace()
{
    static InternalCall<int32_t()> s_Call("VornaEngine.QualitySettings::get_activeColorSpace()");
    return s_Call();
}

int32_t Screen::GetWidth()
{
    static InternalCall<int32_t()> s_Call("VornaEngine.Screen::get_width()");
    return s_Call();
}

int32_t Screen::GetHeight()
{
    static InternalCall<int32_t()> s_Call("VornaEngine.Screen::get_height()");
    return s_Call();
}

float Screen::GetDpi()
{
    static InternalCall<float()> s_Call("VornaEngine.Screen::get_dpi()");
    return s_Call();
}

// Returns nothing, so a caller learns nothing from the return about whether the flag was set.
void iPhone::SetNoBackupFlag(String* path)
{
    static InternalCall<void(String*)> s_Call("VornaEngine.iPhone::SetNoBackupFlag(System.String)");
    s_Call(path);
}

DORVAN_DEFINE_CLASS(Resources, "VornaEngine", "Resources", kEngineAssemblyName, dorvan::Object)
{
    // The cast picks the untyped function, because the Load template shares its name. LoadAny is
    // registered under the name Load as well, and the runtime tells the two apart by their
    // parameters.
    c.Method<static_cast<VornaEngine::Object* (*)(String*, ReflectionType*)>(&Resources::Load)>("Load");
    c.Method<&Resources::LoadAny>("Load");
    c.Method<&Resources::FindObjectsOfTypeAll>("FindObjectsOfTypeAll");
    c.Method<&Resources::GetBuiltinResource>("GetBuiltinResource");
}
DORVAN_DEFINE_CLASS(AssetBundle, "VornaEngine", "AssetBundle", kEngineAssemblyName, VornaEngine::Object)
{
    c.Method<&AssetBundle::Load>("Load");
}
DORVAN_DEFINE_CLASS(ResourceRequest, "VornaEngine", "ResourceRequest", kEngineAssemblyName, AsyncOperation)
{
    // The engine fills these two fields when it makes the request, so their registered names and
    // types are part of the agreement with it. GetAsset reads both.
    c.Field("m_Path", &ResourceRequest::m_Path, dorvan::kFieldPrivate);
    c.Field("m_Type", &ResourceRequest::m_Type, dorvan::kFieldPrivate);
    c.Method<&ResourceRequest::GetAsset>("get_asset");
}
DORVAN_DEFINE_CLASS(AssetBundleRequest, "VornaEngine", "AssetBundleRequest", kEngineAssemblyName, AsyncOperation)
{
    // The bundle is kept next to the path and type because GetAsset loads from that bundle, not
    // from the resource folders.
    c.Field("m_AssetBundle", &AssetBundleRequest::m_AssetBundle, dorvan::kFieldPrivate);
    c.Field("m_Path", &AssetBundleRequest::m_Path, dorvan::kFieldPrivate);
    c.Field("m_Type", &AssetBundleRequest::m_Type, dorvan::kFieldPrivate);
    c.Method<&AssetBundleRequest::GetAsset>("get_asset");
}
DORVAN_DEFINE_CLASS(AssetBundleCreateRequest, "VornaEngine", "AssetBundleCreateRequest", kEngineAssemblyName,
                    AsyncOperation)
{
    c.Method<&AssetBundleCreateRequest::GetAssetBundle>("get_assetBundle");
    c.Method<&AssetBundleCreateRequest::DisableCompatibilityChecks>("DisableCompatibilityChecks");
}
DORVAN_DEFINE_CLASS(ScriptableObject, "VornaEngine", "ScriptableObject", kEngineAssemblyName, VornaEngine::Object)
{
    // Registered as the class's constructor, whereas the two factory functions below are ordinary
    // static methods that share one script name and differ in their parameter type.
    c.Constructor<&ScriptableObject::Ctor>();
    c.Method<static_cast<ScriptableObject* (*)(String*)>(&ScriptableObject::CreateInstance)>("CreateInstance");
    c.Method<&ScriptableObject::CreateInstanceFromType>("CreateInstance");
}
DORVAN_DEFINE_CLASS(SystemInfo, "VornaEngine", "SystemInfo", kEngineAssemblyName, dorvan::Object)
{
    c.Method<&SystemInfo::GetProcessorCount>("get_processorCount");
    c.Method<&SystemInfo::GetGraphicsDeviceVersion>("get_graphicsDeviceVersion");
    c.Method<&SystemInfo::GetGraphicsShaderLevel>("get_graphicsShaderLevel");
}
DORVAN_DEFINE_CLASS(QualitySettings, "VornaEngine", "QualitySettings", kEngineAssemblyName, dorvan::Object)
{
    c.Method<&QualitySettings::GetActiveColorSpace>("get_activeColorSpace");
}
DORVAN_DEFINE_CLASS(Screen, "VornaEngine", "Screen", kEngineAssemblyName, dorvan::Object)
{
    c.Method<&Screen::GetWidth>("get_width");
    c.Method<&Screen::GetHeight>("get_height");
    c.Method<&Screen::GetDpi>("get_dpi");
}
DORVAN_DEFINE_CLASS(iPhone, "VornaEngine", "iPhone", kEngineAssemblyName, dorvan::Object)
{
    c.Method<&iPhone::SetNoBackupFlag>("SetNoBackupFlag");
}
}  // namespace VornaEngine
