#pragma once

// The scene of the UI kit's benchmarks that touch through the event camera: the engine's and the kit's
// classes with the managed calls they use, the physics and input managers, and an orthographic camera of
// one pixel per unit over a square screen, the screen centre at the origin, with its event camera. The
// player runs on a machine without a touch screen here: no touches, the mouse drives the event camera.

#include "Runtime/Camera/CameraBindings.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputInternalCalls.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshBindings.h"
#include "Runtime/Physics/PhysicsBindings.h"
#include "Runtime/Physics/PhysicsClasses.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Screen/ScreenSystemInternalCalls.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptComponentRules.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Kit/Drawing/UIDrawCall.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/KitAssembly.h"
#include "tests/support/ScriptingSceneTest.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace kitbenchscene
{
inline int32_t NoTouches() { return 0; }
inline const InternalCallBinding kNoTouchCalls[] = {
    {"VornaEngine.Input::get_touchCount", reinterpret_cast<const void*>(&NoTouches)},
};

class KitEventCameraBenchScene : public ScriptingSceneTest
{
public:
    // The screen's side in pixels; the kit classes the benchmark adds besides the event camera, the panel
    // and the draw call.
    KitEventCameraBenchScene(int screen, std::initializer_list<dorvan::Class*> classes)
    {
        VornaEngine::RegisterEngineClasses();
        Kiru::RegisterKitClasses();
        RegisterEngineInternalCalls();
        dorvan_start_runtime("DORVAN Root Domain");
        SetUp();
        RegisterInternalCalls(kMeshInternalCalls);
        RegisterInternalCalls(kCameraInternalCalls);
        RegisterInternalCalls(kScreenSystemInternalCalls);
        RegisterInternalCalls(kPhysicsInternalCalls);
        RegisterInternalCalls(kInputInternalCalls);
        RegisterInternalCalls(kNoTouchCalls);
        m_Rules.emplace(gScriptComponentRules, &GetScriptComponentRules());
        for (dorvan::Class* klass : {Kiru::UICamera::StaticClass(), Kiru::UIPanel::StaticClass(), Kiru::UIDrawCall::StaticClass()})
            CreateScriptAssetForClass(klass);
        for (dorvan::Class* klass : classes)
            CreateScriptAssetForClass(klass);
        CreateScreenManager();
        GetScreenManager()->SetScreenSize(screen, screen);
        Install<PhysicsManager>(kPhysicsManager);
        Install<InputManager>(kInputManager);
        Kiru::UICamera::ResetShared();
        Kiru::UIPanel::s_PanelList = nullptr;
        Kiru::UICamera::s_PlatformOverride = 8;

        auto* eye = VornaEngine::GameObject::New(dorvan::NewStringUtf8("Eye"));
        camera = dorvan::Cast<VornaEngine::Camera>(eye->AddComponent(VornaEngine::TypeOf<VornaEngine::Camera>()));
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(static_cast<float>(screen) / 2.0f);
        eye->GetTransform()->SetPosition(VornaEngine::Vector3(0, 0, -100));
        auto* events = dorvan::Cast<Kiru::UICamera>(eye->AddComponent(VornaEngine::TypeOf<Kiru::UICamera>()));
        // As in the kit's tests, the hooks of a camera added here are called by hand when the scene did not.
        if (Kiru::UICamera::eventCameras == nullptr || Kiru::UICamera::eventCameras->Count() == 0)
        {
            events->Awake();
            events->OnEnable();
        }
    }
    void TestBody() override {}
    void RegisterFixtureClasses() override
    {
        RegisterMeshClasses();
        RegisterCameraClasses();
        RegisterPhysicsClasses();
        InputManager::AddToClassRegistry();
    }
    std::vector<std::string> AssemblyNames() const override { return {"VornaEngine.dll", "", "Game.dll", "Kiru.dll"}; }

    VornaEngine::Camera* camera = nullptr;

private:
    std::optional<ScopedInstall<IScriptComponentRules>> m_Rules;
};
}  // namespace kitbenchscene
