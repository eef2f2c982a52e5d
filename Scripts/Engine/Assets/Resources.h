#pragma once

// Loading assets from scripts: the resource folders, asset bundles and the asynchronous requests that
// hand their asset over when done; script-defined data objects; device and display facts.

#include "Scripts/Engine/Coroutines/YieldInstructions.h"
#include "Scripts/Engine/Objects/EngineObject.h"

namespace VornaEngine
{
class Resources : public dorvan::Object
{
    DORVAN_CLASS(Resources)
public:
    // Null when nothing matches; a null type raises.
    static VornaEngine::Object* Load(dorvan::String* path, dorvan::ReflectionType* type);
    // Load with the engine-object type.
    static VornaEngine::Object* LoadAny(dorvan::String* path);
    // The resource loaded as a T; a result that is not a T raises InvalidCastException.
    template<class T>
    static T* Load(dorvan::String* path)
    {
        return dorvan::Cast<T>(Load(path, TypeOf<T>()));
    }
    static dorvan::Array<VornaEngine::Object*>* FindObjectsOfTypeAll(dorvan::ReflectionType* type);
    static VornaEngine::Object* GetBuiltinResource(dorvan::ReflectionType* type, dorvan::String* path);
};

class AssetBundle : public VornaEngine::Object
{
    DORVAN_CLASS(AssetBundle)
public:
    VornaEngine::Object* Load(dorvan::String* name, dorvan::ReflectionType* type);
};

// A resource load: the engine fills the path and type when it makes the request.
class ResourceRequest : public AsyncOperation
{
    DORVAN_CLASS(ResourceRequest)
public:
    dorvan::String* m_Path;
    dorvan::ReflectionType* m_Type;
    // Loads now, each time it is read.
    VornaEngine::Object* GetAsset() { return Resources::Load(m_Path, m_Type); }
};

class AssetBundleRequest : public AsyncOperation
{
    DORVAN_CLASS(AssetBundleRequest)
public:
    AssetBundle* m_AssetBundle;
    dorvan::String* m_Path;
    dorvan::ReflectionType* m_Type;
    // A null bundle raises NullReferenceException.
    VornaEngine::Object* GetAsset() { return dorvan::NullCheck(m_AssetBundle)->Load(m_Path, m_Type); }
};

class AssetBundleCreateRequest : public AsyncOperation
{
    DORVAN_CLASS(AssetBundleCreateRequest)
public:
    AssetBundle* GetAssetBundle();
    void DisableCompatibilityChecks();
};

// A script-defined data object without a game object.
class ScriptableObject : public VornaEngine::Object
{
    DORVAN_CLASS(ScriptableObject)
public:
    // Binds the new managed object to a new engine object.
    void Ctor();
    static ScriptableObject* CreateInstance(dorvan::String* className);
    static ScriptableObject* CreateInstanceFromType(dorvan::ReflectionType* type);
    // A new T; a result that is not a T raises InvalidCastException.
    template<class T>
    static T* CreateInstance()
    {
        return dorvan::Cast<T>(CreateInstanceFromType(TypeOf<T>()));
    }
};

class SystemInfo : public dorvan::Object
{
    DORVAN_CLASS(SystemInfo)
public:
    static int32_t GetProcessorCount();
    static dorvan::String* GetGraphicsDeviceVersion();
    static int32_t GetGraphicsShaderLevel();
};

class QualitySettings : public dorvan::Object
{
    DORVAN_CLASS(QualitySettings)
public:
    static int32_t GetActiveColorSpace();
};

class Screen : public dorvan::Object
{
    DORVAN_CLASS(Screen)
public:
    static int32_t GetWidth();
    static int32_t GetHeight();
    static float GetDpi();
};

class iPhone : public dorvan::Object
{
    DORVAN_CLASS(iPhone)
public:
    // Device backups skip the file.
    static void SetNoBackupFlag(dorvan::String* path);
};
}  // namespace VornaEngine
