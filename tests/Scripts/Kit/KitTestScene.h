#pragma once

// The kit suites' scene: the engine with the managed runtime (ScriptingSceneTest), the audio classes
// with an audio manager whose mixer plays into nothing (the tests pull its output), the data folders in
// a temporary folder, and a probe behaviour whose calls the tests read back.

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Files/DataFolders.h"
#include "Runtime/Scripting/ScriptComponentRules.h"
#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Kit/Elements/UIRectBase.h"
#include "Scripts/Kit/Events/EventDelegate.h"
#include "Scripts/Kit/KitAssembly.h"
#include "tests/support/ScriptingSceneTest.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kittest
{
// The touches the engine's touch calls report to the kit test program; empty unless a test scripts some.
std::vector<VornaEngine::Touch>& ScriptedTouches();
void RegisterScriptedTouches();

// What probes were asked to do, in order.
std::vector<std::string>& Calls();

class ProbeBase : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(ProbeBase)
public:
    void Hidden();  // registered as not public
};

class Probe : public ProbeBase
{
    DORVAN_CLASS(Probe)
public:
    int32_t count;
    float ratio;
    dorvan::String* label;
    dorvan::String* m_Title;

    // The list an entry changes while it runs.
    static dorvan::List<Kiru::EventDelegate*>* s_List;

    void Ping();
    void Pong();
    void Take(int32_t value);
    void TakeText(dorvan::String* text);
    int32_t Answer();
    void RemoveSelf();
    void Append();
    void Fail();
    dorvan::String* GetTitle() { return m_Title; }
    void SetTitle(dorvan::String* title) { m_Title = title; }
    int32_t GetLevel() { return count * 10; }
};

// A rectangle that records its hooks in Calls() as "<name>:<hook>".
class TestRect : public Kiru::UIRectBase
{
    DORVAN_CLASS(TestRect)
public:
    void OnAnchor() override;
    void OnStart() override;
    void OnUpdate() override;

private:
    void Record(const char* hook);
};

class KitSceneTest : public ScriptingSceneTest
{
protected:
    std::vector<std::string> AssemblyNames() const override { return {"VornaEngine.dll", "", "Game.dll", "Kiru.dll"}; }
    void RegisterManagedClasses() override;
    void RegisterFixtureClasses() override;
    void SetUp() override;
    void TearDown() override;
    static void ResetKitStatics();

    VornaEngine::GameObject* Make(const char* name, VornaEngine::GameObject* parent = nullptr);
    template<class T>
    T* Attach(VornaEngine::GameObject* object)
    {
        return dorvan::Cast<T>(object->AddComponent(VornaEngine::TypeOf<T>()));
    }
    // The mixer's next frames, interleaved stereo.
    std::vector<float> Mix(uint32_t frames);
    // A managed clip of a constant value.
    dorvan::Object* ConstantClip(float value, int frames);
    // The captured reports whose message holds the text.
    int CountContaining(const std::string& text);

    AudioManager* audio = nullptr;
    TemporaryFolder folders;

private:
    class Folders : public PlatformFolders
    {
    public:
        explicit Folders(const TemporaryFolder& folder) : m_Folder(folder) {}
        std::string GetBundlePath() const override { return m_Folder.PathTo("bundle"); }
        std::string GetDocumentsPath() const override { return m_Folder.PathTo("documents"); }
        std::string GetCachesPath() const override { return m_Folder.PathTo("caches"); }

    private:
        const TemporaryFolder& m_Folder;
    };
    Folders m_Folders{folders};
    ScopedInstall<const PlatformFolders> m_InstallFolders{gPlatformFolders, &m_Folders};
    ScopedInstall<IScriptComponentRules> m_Rules{gScriptComponentRules, &GetScriptComponentRules()};
};
// What a managed enumeration of the kit must show scripts: its constants with their values, and the
// stored fields of a class that are typed with it.
struct KitEnum
{
    const char* nameSpace;
    const char* name;
    std::vector<std::pair<const char*, int64_t>> values;
    dorvan::Class* owner;
    std::vector<const char*> fields;
};

inline dorvan::Class* ExpectKitEnum(const KitEnum& e)
{
    SCOPED_TRACE(e.name);
    const dorvan::Image* kit = dorvan::FindImage(Kiru::kKitAssemblyName);
    EXPECT_NE(kit, nullptr);
    dorvan::Class* type = kit != nullptr ? dorvan::FindClass(kit, e.nameSpace, e.name) : nullptr;
    EXPECT_NE(type, nullptr);
    if (type == nullptr)
        return nullptr;
    EXPECT_TRUE(type->isEnum);
    for (const auto& [name, value] : e.values)
    {
        const dorvan::Field* constant = dorvan::FindField(type, name);
        EXPECT_NE(constant, nullptr) << name;
        if (constant != nullptr)
            EXPECT_EQ(constant->literalValue, value) << name;
    }
    for (const char* name : e.fields)
    {
        const dorvan::Field* field = dorvan::FindField(e.owner, name);
        EXPECT_NE(field, nullptr) << name;
        if (field != nullptr)
            EXPECT_EQ(field->type->klass, type) << name;
    }
    return type;
}
}  // namespace kittest
