#pragma once

// The scene of the player's input field tests, on either scene fixture: an event system and, under a
// canvas, a field with its label, whose changes and ends are told to Told(). The UI library keeps its
// rebuild queues, shared assets, selectables and open keyboard in statics that outlive a test: SetUp
// starts each test from none, TearDown leaves none behind.

#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/UI/RectTransform.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/Graphics/Text.h"
#include "Scripts/UI/Graphics/UiGraphic.h"
#include "Scripts/UI/Rendering/CanvasUpdateQueue.h"
#include "Scripts/UI/Widgets/InputField.h"
#include "tests/PlayerScripts/UISceneObjects.h"
#include "tests/support/ProgramOwningGfxDevice.h"

#include <optional>
#include <string>
#include <vector>

namespace inputfieldscene
{
// What the field told its listeners, in order: "changed <text>", "end <text>".
inline std::vector<std::string>& Told()
{
    static std::vector<std::string> told;
    return told;
}
inline void ToldChanged(dorvan::String* text)
{
    Told().push_back("changed " + dorvan::ToUtf8(text));
}
inline void ToldEnd(dorvan::String* text)
{
    Told().push_back("end " + dorvan::ToUtf8(text));
}

inline void ClearUIQueues()
{
    VornaEngine::UI::CanvasUpdateQueue* queue = VornaEngine::UI::CanvasUpdateQueue::get_Instance();
    queue->layoutQueue->Clear();
    queue->graphicQueue->Clear();
}
} // namespace inputfieldscene

template<class Scene>
class InputFieldSceneTest : public UISceneTest<Scene>
{
protected:
    // The scene's set-up, the device, the field's script classes and the UI library's statics emptied.
    void SetUpScene()
    {
        namespace UIL = VornaEngine::UI;
        Scene::SetUp();
        SetGfxDevice(&m_Device);
        for (dorvan::Class* klass : {UIL::Text::StaticClass(), UIL::InputField::StaticClass(), UIL::EventSystem::StaticClass()})
            if (this->manager->FindScriptAssetForClass(klass) == nullptr)
                CreateScriptAssetForClass(klass);
        inputfieldscene::ClearUIQueues();
        UIL::UiGraphic::ForgetSharedAssets();
        UIL::Text::s_DefaultTextMaterial = nullptr;
        UIL::FontTextureWatch::ForgetAll();
        UIL::Selectable::ActiveSelectables()->Clear();
        UIL::InputField::activeKeyboard = nullptr;
        inputfieldscene::Told().clear();
    }

    // The event system and the field with its label in m_Font (the label's size set first where given).
    void MakeField(std::optional<VornaEngine::Vector2> labelSize)
    {
        namespace VE = VornaEngine;
        namespace UIL = VornaEngine::UI;
        GameObject& events = this->MakeUI("events", nullptr);
        m_Events = dorvan::Cast<UIL::EventSystem>(this->template ManagedOf<VE::GameObject>(&events)->AddComponent(VE::TypeOf<UIL::EventSystem>()));
        UIL::EventSystem::SetCurrent(m_Events);
        GameObject& canvas = this->MakeUI("canvas", nullptr, {UI::Canvas::kClassID});
        GameObject& fieldObject = this->MakeUI("field", &canvas, {UI::CanvasRenderer::kClassID});
        GameObject& labelObject = this->MakeUI("label", &fieldObject, {UI::CanvasRenderer::kClassID});
        if (labelSize)
            this->template ManagedOf<VE::RectTransform>(labelObject.GetTransform())->SetSizeDelta(*labelSize);
        m_Label = dorvan::Cast<UIL::Text>(this->template ManagedOf<VE::GameObject>(&labelObject)->AddComponent(VE::TypeOf<UIL::Text>()));
        m_Label->set_font(this->template ManagedOf<VE::Font>(m_Font));
        m_Field = dorvan::Cast<UIL::InputField>(this->template ManagedOf<VE::GameObject>(&fieldObject)->AddComponent(VE::TypeOf<UIL::InputField>()));
        m_Field->set_labelText(m_Label);
        m_Field->get_valueChangedEvent()->AddListener(VE::SerializedEventOf<dorvan::String*>::Action::Bind<&inputfieldscene::ToldChanged>());
        m_Field->get_endEditEvent()->AddListener(VE::SerializedEventOf<dorvan::String*>::Action::Bind<&inputfieldscene::ToldEnd>());
    }

    // No current event system, selectable, open keyboard or queued rebuild left behind.
    void LeaveScene()
    {
        VornaEngine::UI::EventSystem::SetCurrent(nullptr);
        VornaEngine::UI::Selectable::ActiveSelectables()->Clear();
        VornaEngine::UI::InputField::activeKeyboard = nullptr;
        inputfieldscene::ClearUIQueues();
    }

    ProgramOwningGfxDevice m_Device;
    Font* m_Font = nullptr;
    VornaEngine::UI::EventSystem* m_Events = nullptr;
    VornaEngine::UI::Text* m_Label = nullptr;
    VornaEngine::UI::InputField* m_Field = nullptr;
};
