/*
 * Adds the UI classes and a screen manager to the frame tests, with builders for canvases and quad
 * renderers. SetUp prepares the frame scene and then the screen, and TearDown undoes them with the
 * scene first. Tests usually make a canvas, hang quad renderers under its game object and then
 * inspect or render them.
 */
#pragma once

// Canvases, canvas renderers and groups on game objects with rect transforms, over the camera scene on the
// recording device, with the shader system's global state and a 640 x 960 screen.

#include "tests/Runtime/Camera/Rendering/RenderLoops/FrameTestSupport.h"
#include "tests/support/UIObjectTest.h"

#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIDefaultShaders.h"
#include "Runtime/UI/UIModule.h"

#include <cmath>
#include <vector>

class UITest : public UIObjectTest<FrameTest>
{
protected:
    void RegisterMoreClasses() override { RegisterUIClasses(); }
    void SetUp() override
    {
        FrameTest::SetUp();
        // Made after the frame scene and released after it, so the screen manager is still there
        // while the scene is torn down.
        CreateScreenManager();
        GetScreenManager()->SetScreenSize(640, 960);
        // Kept equal to the screen size above; changing one without the other would make window
        // and screen disagree.
        GetRenderManager().SetWindowRect(Rectf(0, 0, 640, 960));
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        ReleaseScreenManager();
    }

    // Finds the exact class, not a derived one, and dereferences without a check, so the component
    // must be on the object.
    template<class T>
    static T& Get(GameObject& gameObject)
    {
        return *static_cast<T*>(gameObject.FindComponentOfExactClass(T::kClassID));
    }
    // Valid just for objects made with a RectTransform, since the cast is unchecked.
    static RectTransform& RectOf(GameObject& gameObject) { return *static_cast<RectTransform*>(gameObject.GetTransform()); }

    UI::Canvas& MakeCanvas(const char* name, int mode, GameObject* parent = nullptr)
    {
        GameObject* gameObject = Produce<GameObject>();
        gameObject->SetName(name);
        // The transform has to exist before SetParent can use it.
        AddComponentWithScriptClass(*gameObject, RectTransform::kClassID);
        if (parent != nullptr)
            gameObject->GetTransform()->SetParent(parent->GetTransform(), Transform::kLocalPositionStays);
        auto& canvas = *static_cast<UI::Canvas*>(AddComponentWithScriptClass(*gameObject, UI::Canvas::kClassID));
        canvas.SetRenderMode(mode);
        // Activation comes last, so the canvas becomes active with its parent and render mode
        // already in place.
        gameObject->Activate();
        return canvas;
    }

    // One quad covering (x, y) to (x + w, y + h) in the element's space, in the colour.
    static std::vector<UI::UIVertex> QuadVertices(float x, float y, float w, float h, const uint8_t rgba[4] = nullptr)
    {
        static const uint8_t white[4] = {255, 255, 255, 255};
        const uint8_t* color = rgba != nullptr ? rgba : white;
        std::vector<UI::UIVertex> quad(4);
        // Corners run from (x, y) up the left side, across and down the right. QuadVertices(20, 0,
        // 10, 10) gives (20, 0), (20, 10), (30, 10), (30, 0).
        const float xs[4] = {x, x, x + w, x + w}, ys[4] = {y, y + h, y + h, y};
        for (int i = 0; i < 4; ++i)
        {
            // Zeroes the fields that are not set below.
            quad[i] = UI::UIVertex{};
            quad[i].position = Vector3f(xs[i], ys[i], 0);
            quad[i].normal = Vector3f(0, 0, -1);
            for (int k = 0; k < 4; ++k)
                quad[i].color[k] = color[k];
            // Follows the corner order: (0, 0), (0, 1), (1, 1), (1, 0).
            quad[i].uv0 = Vector2f(i >= 2 ? 1.0f : 0.0f, (i == 1 || i == 2) ? 1.0f : 0.0f);
            quad[i].tangent = Vector4f(1, 0, 0, -1);
        }
        return quad;
    }
    // A renderer game object under parent with one quad and the material.
    UI::CanvasRenderer& MakeQuadRenderer(const char* name, GameObject& parent, Material* material, float x, float y, float w,
                                         float h, const uint8_t rgba[4] = nullptr)
    {
        GameObject& gameObject = MakeUI(name, &parent, {UI::CanvasRenderer::kClassID});
        auto& renderer = Get<UI::CanvasRenderer>(gameObject);
        const std::vector<UI::UIVertex> quad = QuadVertices(x, y, w, h, rgba);
        renderer.SetVertices(quad.data(), 4);
        renderer.SetMaterial(material, nullptr);
        return renderer;
    }
    // Each call makes a new shader and material, so keep the pointer when renderers should share
    // one.
    Material* UIMaterial() { return NewMaterial(NewShader(UI::GetDefaultUIShaderText())); }

    // The limit itself counts as near, and NaN never does.
    static bool Near(float a, float b, float tolerance = 1e-3f) { return std::fabs(a - b) <= tolerance; }
};
