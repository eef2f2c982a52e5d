#pragma once

// A component whose serialized events the fuzz target reads from stored bytes, and the scene it lives
// in: the engine's object model with the managed runtime (the scene test fixture, set up once), one game
// object with the component. Included by the fuzz target and the seed generator, once each.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptComponentRules.h"
#include "Runtime/Serialize/ScriptFields/ScriptFieldTransfer.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Events/SerializedEvent.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "tests/support/ScriptingSceneTest.h"

#include <cstdint>
#include <vector>

namespace eventfuzz
{
// Stored fields are never of a generic class: events with arguments are stored through subclasses.
class DimEvent : public VornaEngine::SerializedEventOf<float>
{
    DORVAN_CLASS(DimEvent)
public:
    static DimEvent* New()
    {
        auto* event = dorvan::New<DimEvent>();
        event->Ctor();
        return event;
    }
};

using TagEventBase = VornaEngine::SerializedEventOf<VornaEngine::GameObject*, dorvan::String*>;

class TagEvent : public TagEventBase
{
    DORVAN_CLASS(TagEvent)
public:
    static TagEvent* New()
    {
        auto* event = dorvan::New<TagEvent>();
        event->Ctor();
        return event;
    }
};

DORVAN_DEFINE_CLASS(DimEvent, "Game", "DimEvent", "Game", VornaEngine::SerializedEventOf<float>)
{
    c.Flags(dorvan::kTypeSerializable);
    c.Constructor<&DimEvent::Ctor>();
}

DORVAN_DEFINE_CLASS(TagEvent, "Game", "TagEvent", "Game", TagEventBase)
{
    c.Flags(dorvan::kTypeSerializable);
    c.Constructor<&TagEvent::Ctor>();
}

// Each method is what a saved listener of one mode finds; they count their calls.
class Lamp : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(Lamp)
public:
    VornaEngine::SerializedEvent* m_OnLit;
    DimEvent* m_OnDim;
    TagEvent* m_OnTag;
    int32_t m_Calls;

    void Ctor()
    {
        ScriptBehaviour::Ctor();
        m_OnLit = VornaEngine::SerializedEvent::New();
        m_OnDim = DimEvent::New();
        m_OnTag = TagEvent::New();
    }
    void Lit() { ++m_Calls; }
    void Dim(float) { ++m_Calls; }
    void Count(int32_t) { ++m_Calls; }
    void Say(dorvan::String*) { ++m_Calls; }
    void Flag(bool) { ++m_Calls; }
    void Take(VornaEngine::GameObject*) { ++m_Calls; }
    void Tag(VornaEngine::GameObject*, dorvan::String*) { ++m_Calls; }
};

DORVAN_DEFINE_CLASS(Lamp, "Game", "Lamp", "Game", VornaEngine::ScriptBehaviour)
{
    c.Field("m_OnLit", &Lamp::m_OnLit);
    c.Field("m_OnDim", &Lamp::m_OnDim);
    c.Field("m_OnTag", &Lamp::m_OnTag);
    c.Field("m_Calls", &Lamp::m_Calls, dorvan::kFieldPrivate);
    c.Constructor<&Lamp::Ctor>();
    c.Method<&Lamp::Lit>("Lit");
    c.Method<&Lamp::Dim>("Dim");
    c.Method<&Lamp::Count>("Count");
    c.Method<&Lamp::Say>("Say");
    c.Method<&Lamp::Flag>("Flag");
    c.Method<&Lamp::Take>("Take");
    c.Method<&Lamp::Tag>("Tag");
}

// The scene, set up once per process; its instance IDs are the same in every process.
class LampScene : public ScriptingSceneTest
{
public:
    void Start()
    {
        VornaEngine::RegisterEngineClasses();
        RegisterEngineInternalCalls();
        dorvan_start_runtime("DORVAN Root Domain");
        SetUp();
        m_Rules.emplace(gScriptComponentRules, &GetScriptComponentRules());
        CreateScriptAssetForClass(Lamp::StaticClass());
        VornaEngine::GameObject* holder = VornaEngine::GameObject::New(dorvan::NewStringUtf8("Lamp"));
        m_Lamp = dorvan::Cast<Lamp>(holder->AddComponent(VornaEngine::TypeOf<Lamp>()));
        m_LampHandle.emplace(m_Lamp);
    }
    void Stop()
    {
        m_LampHandle.reset();
        m_Rules.reset();
        TearDown();
    }
    void TestBody() override {}
    void RegisterManagedClasses() override
    {
        dorvan::RegisterClasses({&Lamp::StaticClass, &DimEvent::StaticClass, &TagEvent::StaticClass});
    }

    Lamp* GetLamp() const { return m_Lamp; }

    // The lamp's fields as the engine stores them.
    std::vector<uint8_t> Write() const
    {
        DynamicArray<uint8_t> buffer;
        {
            MemoryCacheWriter cacher(buffer);
            BinaryWriteTransfer transfer;
            transfer.Init(0).InitWrite(cacher);
            TransferScriptInstanceWrite(transfer, m_Lamp, Lamp::StaticClass(), nullptr);
            transfer.GetCachedWriter().CompleteWriting();
        }
        return std::vector<uint8_t>(buffer.begin(), buffer.end());
    }

    void Read(const uint8_t* data, size_t size) const
    {
        DynamicArray<uint8_t> buffer;
        buffer.Assign(data, data + size);
        MemoryCacheReader cacher(buffer);
        BinaryReadTransfer transfer(0);
        transfer.GetCachedReader().InitRead(cacher, 0, buffer.Size());
        TransferScriptInstanceRead(transfer, m_Lamp, Lamp::StaticClass(), nullptr);
        transfer.GetCachedReader().End();
    }

private:
    Lamp* m_Lamp = nullptr;
    std::optional<dorvan::Handle<Lamp>> m_LampHandle;
    std::optional<ScopedInstall<IScriptComponentRules>> m_Rules;
};
}  // namespace eventfuzz
