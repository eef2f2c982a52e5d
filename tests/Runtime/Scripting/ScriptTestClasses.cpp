/*
 * Describes the test script classes to the managed runtime: their names, bases, methods, fields
 * and type flags. Each definition body fills in one class through c, and RegisterScriptTestClasses
 * then hands the StaticClass functions to the runtime together. Tests use the same StaticClass
 * functions to name a class directly.
 */
#include "tests/Runtime/Scripting/ScriptTestClasses.h"

namespace scriptingtest
{
using dorvan::IEnumerator;

// The last argument is the same base as in the C++ declaration. The empty bodies add no methods or
// fields of their own.
DORVAN_DEFINE_CLASS(EngineScriptBehaviour, "VornaEngine", "ScriptBehaviour", "VornaEngine", EngineComponent) {}
DORVAN_DEFINE_CLASS(EngineScriptableObject, "VornaEngine", "ScriptableObject", "VornaEngine", EngineObject) {}
DORVAN_DEFINE_CLASS(EngineRenderTexture, "VornaEngine", "RenderTexture", "VornaEngine", EngineObject) {}
DORVAN_DEFINE_CLASS(EngineCollision, "VornaEngine", "Collision", "VornaEngine", Object) {}
DORVAN_DEFINE_CLASS(EngineRPC, "VornaEngine", "RPC", "VornaEngine", Object) {}

DORVAN_DEFINE_CLASS(WellFormedScript, "Game", "WellFormedScript", "Game", EngineScriptBehaviour)
{
    c.Method<&WellFormedScript::Update>("Update");
    c.Method<&WellFormedScript::Awake>("Awake");
    // The C++ method returns a plain Object*, so the managed return type IEnumerator has to be
    // stated here.
    c.MethodReturning<&WellFormedScript::Start, IEnumerator>("Start");
    c.Method<&WellFormedScript::OnRenderImage>("OnRenderImage");
    c.Method<&WellFormedScript::OnAudioFilterRead>("OnAudioFilterRead");
    c.Method<&WellFormedScript::OnLevelWasLoaded>("OnLevelWasLoaded");
    c.Method<&WellFormedScript::OnApplicationPause>("OnApplicationPause");
    c.Method<&WellFormedScript::OnCollisionEnter>("OnCollisionEnter");
    c.Method<&WellFormedScript::OnBecameVisible>("OnBecameVisible");
    c.Method<&WellFormedScript::OnDidModifyMesh>("OnDidModifyMesh");
    // The attribute sets these two apart from the ten methods above, which are registered without
    // one.
    c.Method<&WellFormedScript::Pong>("Pong").Attribute<EngineRPC>();
    c.Method<&WellFormedScript::Ping>("Ping").Attribute<EngineRPC>();
}

DORVAN_DEFINE_CLASS(MalformedScript, "Game", "MalformedScript", "Game", EngineScriptBehaviour)
{
    // The member pointer carries the parameter list, so this Update keeps the name of the
    // well-formed one and differs by its int32_t parameter.
    c.Method<&MalformedScript::Update>("Update");
    c.MethodReturning<&MalformedScript::FixedUpdate, IEnumerator>("FixedUpdate");
    c.MethodReturning<&MalformedScript::Main, IEnumerator>("Main");
    c.Method<&MalformedScript::OnAudioFilterRead>("OnAudioFilterRead");
    c.Method<&MalformedScript::OnRenderImage>("OnRenderImage");
    c.Method<&MalformedScript::OnNetworkInstantiate>("OnNetworkInstantiate");
    c.Method<&MalformedScript::OnLevelWasLoaded>("OnLevelWasLoaded");
    c.Method<&MalformedScript::OnApplicationQuit>("OnApplicationQuit");
    c.Method<&MalformedScript::OnApplicationPause>("OnApplicationPause");
    c.Method<&MalformedScript::OnTriggerEnter>("OnTriggerEnter");
}

DORVAN_DEFINE_CLASS(DerivedScript, "Game", "DerivedScript", "Game", WellFormedScript)
{
    // Just the override is registered. Awake, Start and the rest are found through the
    // WellFormedScript base.
    c.Method<&DerivedScript::Update>("Update");
}

DORVAN_DEFINE_CLASS(SettingsAsset, "Game", "SettingsAsset", "Game", EngineScriptableObject) {}

DORVAN_DEFINE_CLASS(AbstractScript, "Game", "AbstractScript", "Game", EngineScriptBehaviour)
{
    // The C++ class has no pure virtual methods, so abstractness exists in this flag alone.
    c.Flags(dorvan::kTypeAbstract);
}

DORVAN_DEFINE_CLASS(GenericScriptDefinition, "Game", "GenericScript`1", "Game", EngineScriptBehaviour)
{
    c.GenericDefinition();
}

DORVAN_DEFINE_CLASS(GenericScriptOfInt, "Game", "GenericScript`1[System.Int32]", "Game", EngineScriptBehaviour)
{
    // The C++ types are unrelated siblings. This call ties the instance to its definition, with
    // int32_t as the one type argument that the `1 in the name announces.
    c.GenericInstance(GenericScriptDefinition::StaticClass(), {dorvan::ClassOf<int32_t>()});
}

DORVAN_DEFINE_CLASS(PartnerScript, "Game", "PartnerScript", "Game", EngineScriptBehaviour)
{
    // Registering the field makes the reference known to the runtime. The cloning test relies on
    // it being redirected to the copy's partner.
    c.Field("m_Partner", &PartnerScript::m_Partner);
}

DORVAN_DEFINE_CLASS(FieldHolder, "Game", "FieldHolder", "Game", Object)
{
    c.Field("m_Numbers", &FieldHolder::m_Numbers);
    c.Field("m_List", &FieldHolder::m_List);
}

// A class defined above must also be listed here. Bases stand before the classes derived from
// them, and the generic definition before its instance.
void RegisterScriptTestClasses()
{
    dorvan::RegisterClasses({&EngineScriptBehaviour::StaticClass, &EngineScriptableObject::StaticClass,
                             &EngineRenderTexture::StaticClass, &EngineCollision::StaticClass, &EngineRPC::StaticClass,
                             &WellFormedScript::StaticClass, &MalformedScript::StaticClass, &DerivedScript::StaticClass,
                             &SettingsAsset::StaticClass, &AbstractScript::StaticClass, &GenericScriptDefinition::StaticClass,
                             &GenericScriptOfInt::StaticClass, &PartnerScript::StaticClass, &FieldHolder::StaticClass});
}
}  // namespace scriptingtest
