// The UI library's drawing hot paths, each against a plain loop over the same work in the same run:
// - Graphic rebuild: 2000 raw images on a canvas, all dirty every frame; the graphic stages of the canvas
//   update queue against a loop that fills the same quads, makes the same modifier query and hands them
//   to the same canvas renderers; at most 1.5x.
// - Graphic raycast: a pointer over 2000 graphics of an overlay canvas, half of them under it; the event
//   system's CollectHits with the graphic raycaster against a loop making the same containment and
//   hit-filter queries and sorting the hits by depth; at most 1.5x.
// Both report the managed bytes allocated per call ("bytes/call"); with warm pools a frame allocates
// nothing.

#include "Runtime/Graphics/GraphicsBindings.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Screen/ScreenSystemInternalCalls.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptComponentRules.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIBindings.h"
#include "Runtime/UI/UIModule.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Engine/UI/Canvas.h"
#include "Scripts/Engine/UI/RectTransform.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/Graphics/GraphicRaycaster.h"
#include "Scripts/UI/Graphics/RawImage.h"
#include "Scripts/UI/Rendering/CanvasUpdateQueue.h"
#include "Scripts/UI/UIAssembly.h"
#include "tests/support/ProgramOwningGfxDevice.h"
#include "tests/support/ScriptingSceneTest.h"

#include <benchmark/benchmark.h>
#include <gc/gc.h>

#include <algorithm>
#include <optional>

namespace
{
namespace VE = VornaEngine;
namespace UIL = VornaEngine::UI;

constexpr int kGraphics = 2000;

// The engine's object model with the managed runtime and a recording device: an overlay canvas of
// 640 x 960 with a graphic raycaster and 2000 raw images of 20 x 20, half of them over the screen's centre.
class UiGraphicsBenchScene : public ScriptingSceneTest
{
public:
    UiGraphicsBenchScene()
    {
        VE::RegisterEngineClasses();
        UIL::RegisterUIClasses();
        AddModuleInternalCalls(kUIInternalCalls);
        RegisterEngineInternalCalls();
        dorvan_start_runtime("DORVAN Root Domain");
        SetUp();
        SetGfxDevice(&m_Device);
        RegisterInternalCalls(kGraphicsInternalCalls);
        RegisterInternalCalls(kShaderInternalCalls);
        RegisterInternalCalls(kScreenSystemInternalCalls);
        CreateScreenManager();
        GetScreenManager()->SetScreenSize(640, 960);
        m_Rules.emplace(gScriptComponentRules, &GetScriptComponentRules());
        for (dorvan::Class* klass : {UIL::RawImage::StaticClass(), UIL::GraphicRaycaster::StaticClass(), UIL::EventSystem::StaticClass()})
            CreateScriptAssetForClass(klass);
        m_Keep.emplace(dorvan::NewArrayOf<dorvan::Object*>(16));

        GameObject* canvasObject = Produce<GameObject>();
        AddComponentWithScriptClass(*canvasObject, ::RectTransform::kClassID);
        AddComponentWithScriptClass(*canvasObject, UI::Canvas::kClassID);
        static_cast<UI::Canvas*>(canvasObject->FindComponentOfExactClass(UI::Canvas::kClassID))->SetRenderMode(0);
        canvasObject->Activate();
        canvas = Keep(Managed<VE::Canvas>(canvasObject->FindComponentOfExactClass(UI::Canvas::kClassID)));
        Managed<VE::GameObject>(canvasObject)->AddComponent(VE::TypeOf<UIL::GraphicRaycaster>());
        auto* texture = dorvan::New<VE::Texture2D>();
        texture->Ctor(4, 4);
        Keep(texture);
        images = Keep(dorvan::List<UIL::RawImage*>::New());
        renderers = Keep(dorvan::List<VE::CanvasRenderer*>::New());
        for (int i = 0; i < kGraphics; ++i)
        {
            GameObject* object = Produce<GameObject>();
            AddComponentWithScriptClass(*object, ::RectTransform::kClassID);
            object->GetTransform()->SetParent(canvasObject->GetTransform(), Transform::kLocalPositionStays);
            AddComponentWithScriptClass(*object, UI::CanvasRenderer::kClassID);
            object->Activate();
            auto* rect = Managed<VE::RectTransform>(object->GetTransform());
            rect->SetSizeDelta(VE::Vector2(20, 20));
            // Even ones over the centre, odd ones spread over the rest of the screen.
            const float x = i % 2 == 0 ? 0.0f : static_cast<float>((i * 37) % 560) - 280.0f;
            const float y = i % 2 == 0 ? 0.0f : 100.0f + static_cast<float>((i * 13) % 300);
            rect->SetAnchoredPosition(VE::Vector2(x, y));
            auto* image = dorvan::Cast<UIL::RawImage>(Managed<VE::GameObject>(object)->AddComponent(VE::TypeOf<UIL::RawImage>()));
            image->set_sourceTexture(texture);
            images->Add(image);
            renderers->Add(image->get_canvasRenderer());
        }
        UIL::CanvasUpdateQueue::RunUpdate();
        UI::CanvasLayoutHook();
        UI::CanvasRenderOverlaysHook();

        GameObject* eventsObject = Produce<GameObject>();
        AddComponentWithScriptClass(*eventsObject, ::Transform::kClassID);
        eventsObject->Activate();
        system = Keep(dorvan::Cast<UIL::EventSystem>(Managed<VE::GameObject>(eventsObject)->AddComponent(VE::TypeOf<UIL::EventSystem>())));
        pointer = Keep(UIL::PointerEventInfo::New(system));
        pointer->position = VE::Vector2(320, 480);
        hits = Keep(dorvan::List<UIL::RaycastInfo>::New());
        sorted = Keep(dorvan::List<UIL::UiGraphic*>::New());
        Keep(vertices = dorvan::List<VE::UIVertex>::New(300));
        components = dorvan::List<VE::Component*>::New();
        Keep(components);
    }
    void TestBody() override {}
    void RegisterFixtureClasses() override
    {
        RegisterUIClasses();
        RegisterTextureClasses();
        RegisterShaderClasses();
    }
    std::vector<std::string> AssemblyNames() const override { return {"VornaEngine.dll", "", "Game.dll", "VornaEngine.UI.dll"}; }

    template<class T>
    static T* Managed(Object* object)
    {
        return dorvan::Cast<T>(static_cast<dorvan::Object*>(GetOrCreateScriptingWrapper(object)));
    }
    // This scene lives in native memory, which the collector does not scan: what it holds is kept
    // through one handle.
    template<class T>
    T* Keep(T* object)
    {
        (*m_Keep->Get())[m_KeptCount++] = object;
        return object;
    }

    VE::Canvas* canvas = nullptr;
    dorvan::List<UIL::RawImage*>* images = nullptr;
    dorvan::List<VE::CanvasRenderer*>* renderers = nullptr;
    UIL::EventSystem* system = nullptr;
    UIL::PointerEventInfo* pointer = nullptr;
    dorvan::List<UIL::RaycastInfo>* hits = nullptr;
    dorvan::List<UIL::UiGraphic*>* sorted = nullptr;
    dorvan::List<VE::UIVertex>* vertices = nullptr;
    dorvan::List<VE::Component*>* components = nullptr;

private:
    ProgramOwningGfxDevice m_Device;
    std::optional<ScopedInstall<IScriptComponentRules>> m_Rules;
    std::optional<dorvan::Handle<dorvan::Array<dorvan::Object*>>> m_Keep;
    size_t m_KeptCount = 0;
};

UiGraphicsBenchScene& Scene()
{
    static UiGraphicsBenchScene* scene = new UiGraphicsBenchScene();
    return *scene;
}

void ReportBytes(benchmark::State& state, size_t before)
{
    state.counters["bytes/call"] =
        benchmark::Counter(static_cast<double>(GC_get_total_bytes() - before) / static_cast<double>(state.iterations()));
}

void MarkAllDirty(UiGraphicsBenchScene& scene)
{
    for (int32_t i = 0; i < scene.images->Count(); ++i)
        (*scene.images)[i]->MarkVerticesDirty();
}

void BM_GraphicRebuild(benchmark::State& state)
{
    UiGraphicsBenchScene& scene = Scene();
    MarkAllDirty(scene);
    UIL::CanvasUpdateQueue::RunUpdate();
    size_t allocated = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        MarkAllDirty(scene);
        const size_t before = GC_get_total_bytes();
        state.ResumeTiming();
        UIL::CanvasUpdateQueue::RunUpdate();
        allocated += GC_get_total_bytes() - before;
    }
    state.counters["bytes/call"] = benchmark::Counter(static_cast<double>(allocated) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_GraphicRebuild)->Unit(benchmark::kMicrosecond);

// The same quads (the raw image's fill), the same modifier query on each object, the same renderers.
void BM_GraphicRebuildBaselineFill(benchmark::State& state)
{
    UiGraphicsBenchScene& scene = Scene();
    const size_t before = GC_get_total_bytes();
    for (auto _ : state)
    {
        for (int32_t i = 0; i < scene.images->Count(); ++i)
        {
            UIL::RawImage* image = (*scene.images)[i];
            VE::RectTransform* rect = image->get_rectTransform();
            const VE::Rect r = rect->GetRect();
            const VE::Vector2 pivot = rect->GetPivot();
            const VE::Color32 color(image->get_color());
            scene.vertices->Clear();
            const float x0 = -pivot.x * r.width, y0 = -pivot.y * r.height;
            const float x1 = (1.0f - pivot.x) * r.width, y1 = (1.0f - pivot.y) * r.height;
            scene.vertices->Add(UIL::UiGraphic::MakeVertex(x0, y0, color, VE::Vector2(0, 0)));
            scene.vertices->Add(UIL::UiGraphic::MakeVertex(x0, y1, color, VE::Vector2(0, 1)));
            scene.vertices->Add(UIL::UiGraphic::MakeVertex(x1, y1, color, VE::Vector2(1, 1)));
            scene.vertices->Add(UIL::UiGraphic::MakeVertex(x1, y0, color, VE::Vector2(1, 0)));
            scene.components->Clear();
            image->GetGameObject()->GetComponents<VE::Component>(scene.components);
            for (int32_t c = 0; c < scene.components->Count(); ++c)
                if (auto* modifier = dynamic_cast<UIL::IVertexListModifier*>((*scene.components)[c]))
                    modifier->ModifyVertices(scene.vertices);
            (*scene.renderers)[i]->SetVerticesList(scene.vertices);
        }
    }
    ReportBytes(state, before);
}
BENCHMARK(BM_GraphicRebuildBaselineFill)->Unit(benchmark::kMicrosecond);

void BM_GraphicRaycast(benchmark::State& state)
{
    UiGraphicsBenchScene& scene = Scene();
    scene.system->CollectHits(scene.pointer, scene.hits);
    if (scene.hits->Count() != kGraphics / 2)
        state.SkipWithError("the pointer is not over half of the graphics");
    const size_t before = GC_get_total_bytes();
    for (auto _ : state)
    {
        scene.system->CollectHits(scene.pointer, scene.hits);
        benchmark::DoNotOptimize(scene.hits->m_Items);
    }
    ReportBytes(state, before);
}
BENCHMARK(BM_GraphicRaycast)->Unit(benchmark::kMicrosecond);

// The same per-graphic queries (drawn, contains the point, every hit filter up the hierarchy), the hits
// sorted by depth, front first.
void BM_GraphicRaycastBaselineLoop(benchmark::State& state)
{
    UiGraphicsBenchScene& scene = Scene();
    const VE::Vector2 point = scene.pointer->position;
    const size_t before = GC_get_total_bytes();
    for (auto _ : state)
    {
        scene.sorted->Clear();
        UIL::IndexedList<UIL::UiGraphic>* graphics = UIL::GraphicRegistry::GraphicsOf(scene.canvas);
        for (int32_t i = 0; i < graphics->Count(); ++i)
        {
            UIL::UiGraphic* graphic = graphics->Get(i);
            if (graphic->get_depth() == -1 || !VE::RectTransformUtility::RectangleContainsScreenPoint(graphic->get_rectTransform(), point, nullptr))
                continue;
            bool accepted = true;
            for (VE::Transform* t = graphic->GetTransform(); accepted && t != nullptr; t = t->GetParent())
            {
                scene.components->Clear();
                t->GetGameObject()->GetComponents<VE::Component>(scene.components);
                for (int32_t c = 0; c < scene.components->Count() && accepted; ++c)
                    if (auto* filter = dynamic_cast<VE::RaycastLocationFilter*>((*scene.components)[c]))
                        accepted = filter->AcceptsRaycastLocation(point, nullptr);
            }
            if (accepted)
                scene.sorted->Add(graphic);
        }
        UIL::UiGraphic** data = scene.sorted->m_Items->Data();
        std::stable_sort(data, data + scene.sorted->Count(), [](UIL::UiGraphic* a, UIL::UiGraphic* b) { return a->get_depth() > b->get_depth(); });
        benchmark::DoNotOptimize(scene.sorted->m_Items);
    }
    ReportBytes(state, before);
}
BENCHMARK(BM_GraphicRaycastBaselineLoop)->Unit(benchmark::kMicrosecond);
}  // namespace
