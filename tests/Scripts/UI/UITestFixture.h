#pragma once

// The UI suites' scene: the engine with the managed runtime (ScriptingSceneTest), the recorder, a
// raycaster that hits the objects whose screen areas hold the pointer, and helpers to make objects.

#include "Runtime/Scripting/ScriptComponentRules.h"
#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/UI/EventSystem/RaycasterBase.h"
#include "tests/Scripts/UI/UITestRecorder.h"
#include "tests/support/ScriptingSceneTest.h"

namespace uitest
{
// Hits, in the order they were added, every object whose area holds the pointer's position.
class FixtureRaycaster : public UI::RaycasterBase
{
    DORVAN_CLASS(FixtureRaycaster)
public:
    dorvan::List<VornaEngine::GameObject*>* m_Objects;
    dorvan::List<VornaEngine::Rect>* m_Areas;
    int32_t m_SortOrder;
    int32_t m_RenderOrder;

    void Add(VornaEngine::GameObject* object, VornaEngine::Rect area);
    void Raycast(UI::PointerEventInfo* eventData, dorvan::List<UI::RaycastInfo>* results) override;
    VornaEngine::Camera* rayCamera() override { return nullptr; }
    int32_t sortOrderPriority() override { return m_SortOrder; }
    int32_t renderOrderPriority() override { return m_RenderOrder; }
};

class UiSceneTest : public ScriptingSceneTest
{
protected:
    void RegisterManagedClasses() override;
    // The UI library is a script assembly of the scene, so its classes' fields are stored.
    std::vector<std::string> AssemblyNames() const override { return {"VornaEngine.dll", "", "Game.dll", "VornaEngine.UI.dll"}; }
    void SetUp() override;
    void TearDown() override;

    VornaEngine::GameObject* Make(const char* name, VornaEngine::GameObject* parent = nullptr);
    template<class T>
    T* Attach(VornaEngine::GameObject* object)
    {
        return dorvan::Cast<T>(object->AddComponent(VornaEngine::TypeOf<T>()));
    }
    static void SetActive(VornaEngine::GameObject* object, bool active);

    ScopedInstall<IScriptComponentRules> m_Rules{gScriptComponentRules, &GetScriptComponentRules()};
};
}  // namespace uitest
