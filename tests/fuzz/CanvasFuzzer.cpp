// A canvas, a canvas group and a rect transform read from their stored bytes, as a bundle gives them,
// checked, put on one game object above a few canvas renderers, laid out for the screen, batched, and
// written back. Malformed input must end in corrected values and a canvas that is safe to draw.
//
// Input: three little-endian 16-bit lengths, then the rect transform's, the canvas's and the group's
// bytes (whatever the lengths leave; a short input gives the later parts nothing).

#include "tests/fuzz/CanvasFuzzing.h"
#include "tests/fuzz/FuzzObjectSystem.h"
#include "tests/fuzz/FuzzSupport.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Player/PlayerManagerClasses.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/Player/TagManager.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIModule.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
// A material for the renderers, so that their quads take part in the batches.
Material* gMaterial = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    fuzz::StartObjectSystem([] {
        Mesh::AddToClassRegistry();
        Shader::AddToClassRegistry();
        Material::AddToClassRegistry();
        RegisterUIClasses();
    });
    CreateTagAndLayerTables();
    CreateScreenManager();
    GetScreenManager()->SetScreenSize(640, 960);
    gMaterial = Material::CreateObjectFromCode();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::CanvasInput input = fuzz::SplitCanvasInput(data, size);

    GameObject* root = CreateGameObjectWithFlags("canvas", false, 0, {"RectTransform", "Canvas", "CanvasGroup"});
    auto* rect = static_cast<RectTransform*>(root->GetTransform());
    auto* canvas = static_cast<UI::Canvas*>(root->FindComponentOfExactClass(UI::Canvas::kClassID));
    auto* group = static_cast<UI::CanvasGroup*>(root->FindComponentOfExactClass(UI::CanvasGroup::kClassID));
    fuzz::ReadObjectPart(*rect, input.rectTransform);
    fuzz::ReadObjectPart(*canvas, input.canvas);
    fuzz::ReadObjectPart(*group, input.group);
    // The stored game-object references are the file's; the components stay on this game object.
    fuzz::KeepOwner(*rect, *root);
    fuzz::KeepOwner(*canvas, *root);
    fuzz::KeepOwner(*group, *root);
    rect->CheckConsistency();
    canvas->CheckConsistency();
    group->CheckConsistency();
    root->Activate();

    std::vector<GameObject*> children;
    for (int i = 0; i < 3; ++i)
    {
        GameObject* child = CreateGameObjectWithFlags("element", false, 0, {"RectTransform", "CanvasRenderer"});
        child->GetTransform()->SetParent(rect, Transform::kLocalPositionStays);
        auto* renderer = static_cast<UI::CanvasRenderer*>(child->FindComponentOfExactClass(UI::CanvasRenderer::kClassID));
        const std::vector<UI::UIVertex> quads = fuzz::CanvasQuads(i, input.rectTransform);
        renderer->SetVertices(quads.data(), static_cast<int>(quads.size()));
        renderer->SetMaterial(gMaterial, nullptr);
        renderer->SetIsMask(i == 1);
        child->Activate();
        children.push_back(child);
    }

    canvas->LayoutCanvas(true);
    UI::UpdateCanvas(*canvas);
    UI::CanvasLayoutHook();
    UI::UpdateCanvas(*canvas);

    DynamicArray<uint8_t> written;
    fuzz::WriteObject(*rect, written);
    fuzz::WriteObject(*canvas, written);
    fuzz::WriteObject(*group, written);

    for (GameObject* child : children)
        DestroyObjectImmediate(child);
    DestroyObjectImmediate(root);
    return 0;
}
