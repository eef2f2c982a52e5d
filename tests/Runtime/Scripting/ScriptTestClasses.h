#pragma once

// Managed classes for the tests of script components and their method caches: the engine assembly's
// script base classes and a few game scripts, each showing one rule.

#include "Platform/Dorvan/CoreLibrary/Enumerator.h"
#include "Platform/Dorvan/CoreLibrary/List.h"
#include "tests/Runtime/Scripting/ScriptingTestImage.h"

namespace scriptingtest
{
using dorvan::Array;

class EngineScriptBehaviour : public EngineComponent
{
    DORVAN_CLASS(EngineScriptBehaviour)
};
class EngineScriptableObject : public EngineObject
{
    DORVAN_CLASS(EngineScriptableObject)
};
class EngineRenderTexture : public EngineObject
{
    DORVAN_CLASS(EngineRenderTexture)
};
class EngineCollision : public Object
{
    DORVAN_CLASS(EngineCollision)
};
class EngineRPC : public Object
{
    DORVAN_CLASS(EngineRPC)
};

// Every callback with a signature the engine accepts.
class WellFormedScript : public EngineScriptBehaviour
{
    DORVAN_CLASS(WellFormedScript)
public:
    void Update() {}
    void Awake() {}
    Object* Start() { return nullptr; }  // returns IEnumerator
    void OnRenderImage(EngineRenderTexture*, EngineRenderTexture*) {}
    void OnAudioFilterRead(Array<float>*, int32_t) {}
    void OnLevelWasLoaded(int32_t) {}
    void OnApplicationPause(bool) {}
    void OnCollisionEnter(Object*) {}
    void OnBecameVisible() {}
    void OnDidModifyMesh() {}  // an engine-internal message
    void Ping() {}             // a remote procedure
    void Pong() {}             // a remote procedure
};

// Each callback with a signature the engine refuses.
class MalformedScript : public EngineScriptBehaviour
{
    DORVAN_CLASS(MalformedScript)
public:
    void Update(int32_t) {}
    Object* FixedUpdate() { return nullptr; }  // returns IEnumerator
    Object* Main() { return nullptr; }         // returns IEnumerator: only the coroutine entry
    void OnAudioFilterRead(Array<float>*) {}
    void OnRenderImage(EngineRenderTexture*, Farmer*) {}
    void OnNetworkInstantiate(Array<double>*, int32_t) {}
    void OnLevelWasLoaded(float) {}
    void OnApplicationQuit(int32_t) {}
    void OnApplicationPause(bool, bool) {}
    void OnTriggerEnter(Farmer*) {}
};

class DerivedScript : public WellFormedScript
{
    DORVAN_CLASS(DerivedScript)
public:
    void Update() {}
};

class SettingsAsset : public EngineScriptableObject
{
    DORVAN_CLASS(SettingsAsset)
};
class AbstractScript : public EngineScriptBehaviour
{
    DORVAN_CLASS(AbstractScript)
};
class GenericScriptDefinition : public EngineScriptBehaviour
{
    DORVAN_CLASS(GenericScriptDefinition)
};
// GenericScript<int>.
class GenericScriptOfInt : public EngineScriptBehaviour
{
    DORVAN_CLASS(GenericScriptOfInt)
};

// A script that refers to another one through a serialized reference field.
class PartnerScript : public EngineScriptBehaviour
{
    DORVAN_CLASS(PartnerScript)
public:
    PartnerScript* m_Partner;
};

// Serialized fields of the array kinds.
class FieldHolder : public Object
{
    DORVAN_CLASS(FieldHolder)
public:
    Array<int32_t>* m_Numbers;
    dorvan::List<int32_t>* m_List;
};

void RegisterScriptTestClasses();
}  // namespace scriptingtest
