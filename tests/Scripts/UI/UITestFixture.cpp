/*
 * Sets up the scene for UI tests and gives them a raycaster that works on plain screen rectangles.
 * Add pairs an object with its area, and Raycast turns the pairs that hold the pointer into
 * results. The recorder's hook, the heard entries, the current event system and the raycaster
 * registry are all reached through static calls, so TearDown resets them to keep one test from
 * reaching into the next.
 */
#include "tests/Scripts/UI/UITestFixture.h"

#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/EventSystem/EventTrigger.h"
#include "Scripts/UI/InputModules/StandaloneInputModule.h"
#include "Scripts/UI/InputModules/TouchInputModule.h"

namespace uitest
{
void FixtureRaycaster::Add(VornaEngine::GameObject* object, VornaEngine::Rect area)
{
    // Both lists are made together on the first Add and grow in step, so entry i of one belongs to
    // entry i of the other.
    if (m_Objects == nullptr)
    {
        m_Objects = dorvan::List<VornaEngine::GameObject*>::New();
        m_Areas = dorvan::List<VornaEngine::Rect>::New();
    }
    m_Objects->Add(object);
    m_Areas->Add(area);
}

void FixtureRaycaster::Raycast(UI::PointerEventInfo* eventData, dorvan::List<UI::RaycastInfo>* results)
{
    if (m_Objects == nullptr)
        return;
    for (int32_t i = 0; i < m_Objects->Count(); ++i)
    {
        if (!(*m_Areas)[i].Contains(eventData->position))
            continue;
        UI::RaycastInfo hit{};
        hit.gameObject = (*m_Objects)[i];
        hit.module = this;
        // Objects added earlier count as nearer. If the first and third objects are hit and
        // results starts empty, their distances are 0 and 2 while their indexes are 0 and 1.
        hit.distance = static_cast<float>(i);
        hit.index = static_cast<float>(results->Count());
        hit.worldNormal = VornaEngine::Vector3(0.0f, 1.0f, 0.0f);
        hit.screenPosition = eventData->position;
        results->Add(hit);
    }
}

DORVAN_DEFINE_CLASS(FixtureRaycaster, "UiTest", "FixtureRaycaster", "UiTest", UI::RaycasterBase)
{
    c.Field("m_Objects", &FixtureRaycaster::m_Objects);
    c.Field("m_Areas", &FixtureRaycaster::m_Areas);
    c.Field("m_SortOrder", &FixtureRaycaster::m_SortOrder);
    c.Field("m_RenderOrder", &FixtureRaycaster::m_RenderOrder);
}

void UiSceneTest::RegisterManagedClasses()
{
    dorvan::RegisterClasses({&Recorder::StaticClass, &FixtureRaycaster::StaticClass});
    Heard().clear();
}

void UiSceneTest::SetUp()
{
    ScriptingSceneTest::SetUp();
    for (dorvan::Class* klass : {Recorder::StaticClass(), FixtureRaycaster::StaticClass(), UI::EventSystem::StaticClass(),
                                 UI::StandaloneInputModule::StaticClass(), UI::TouchInputModule::StaticClass(),
                                 UI::EventTrigger::StaticClass()})
        if (manager->FindScriptAssetForClass(klass) == nullptr)
            CreateScriptAssetForClass(klass);
    UI::EventSystem::SetCurrent(nullptr);
}

void UiSceneTest::TearDown()
{
    Recorder::Hook() = nullptr;
    UI::EventSystem::SetCurrent(nullptr);
    UI::RaycasterRegistry::Raycasters()->Clear();
    ScriptingSceneTest::TearDown();
    Heard().clear();
}

VornaEngine::GameObject* UiSceneTest::Make(const char* name, VornaEngine::GameObject* parent)
{
    auto* made = VornaEngine::GameObject::New(dorvan::NewStringUtf8(name));
    if (parent != nullptr)
        made->GetTransform()->SetParent(parent->GetTransform(), false);
    return made;
}

void UiSceneTest::SetActive(VornaEngine::GameObject* object, bool active)
{
    // Goes to the native object behind m_CachedPtr, which is used without a test, so the object
    // must still have one.
    static_cast<::GameObject*>(object->m_CachedPtr)->SetActive(active);
}
}  // namespace uitest
