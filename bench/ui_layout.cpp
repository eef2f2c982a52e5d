// The UI library's layout stage against a plain loop over the same work in the same run: 100 vertical
// layout groups of 20 images with layout elements under an overlay canvas, every group marked dirty
// every frame. The baseline reads the same size sources through the layout utility, computes the same
// column sizes and places the same rect transforms with the same calls; at most 2x. Both report the
// managed bytes allocated per frame ("bytes/call"); with warm pools a frame allocates nothing.

#include "Runtime/Graphics/GraphicsBindings.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/IMGUI/GUIStyleBindings.h"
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
#include "Scripts/Engine/IMGUI/GUIStyle.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/UI/Canvas.h"
#include "Scripts/Engine/UI/RectTransform.h"
#include "Scripts/UI/Graphics/Image.h"
#include "Scripts/UI/Layout/LayoutCore.h"
#include "Scripts/UI/Layout/LayoutGroups.h"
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

// Builds one scripted scene and times two ways of placing its children. The scene's constructor
// starts the scripting runtime, creates the objects and fills two managed lists, which both
// benchmarks then index. The layout benchmark marks the groups dirty and lets the canvas update
// queue do the work, while the baseline skips the queue, computes each column itself and writes
// the child rects directly. The scene is created on the first call of Scene(), outside the timed
// loops, and its state carries over from one benchmark to the next. Managed allocation is measured
// as the growth of the collector's running total around each frame.
constexpr int kGroups = 100;
constexpr int kChildren = 20;
constexpr float kGap = 2.0f;

class UiLayoutBenchScene : public ScriptingSceneTest
{
public:
    // The order matters: classes and the first internal calls are registered before the runtime
    // starts, and managed objects are created after it. SetUp is called by hand because no test
    // runner drives this fixture. As the call comes from this class's own constructor body,
    // virtual calls made during it reach the overrides below, which they would not do from a base
    // constructor.
    UiLayoutBenchScene()
    {
        VE::RegisterEngineClasses();
        UIL::RegisterUIClasses();
        AddModuleInternalCalls(kUIInternalCalls);
        AddModuleInternalCalls(kGUIStyleInternalCalls);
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
        // These are the three script classes that the loops below add with AddComponent, so each
        // has its script asset before the first component of its kind is made.
        for (dorvan::Class* klass : {UIL::Image::StaticClass(), UIL::LayoutElement::StaticClass(), UIL::VerticalLayoutGroup::StaticClass()})
            CreateScriptAssetForClass(klass);
        // Allocates a managed array, so it has to come after the runtime start; this is why m_Keep
        // is an optional filled here and not a plainly initialised member.
        m_Keep.emplace(dorvan::NewArrayOf<dorvan::Object*>(8));

        GameObject* canvasObject = Produce<GameObject>();
        AddComponentWithScriptClass(*canvasObject, ::RectTransform::kClassID);
        AddComponentWithScriptClass(*canvasObject, UI::Canvas::kClassID);
        static_cast<UI::Canvas*>(canvasObject->FindComponentOfExactClass(UI::Canvas::kClassID))->SetRenderMode(0);
        canvasObject->Activate();
        groups = Keep(dorvan::List<UIL::VerticalLayoutGroup*>::New());
        children = Keep(dorvan::List<VE::RectTransform*>::New());
        for (int g = 0; g < kGroups; ++g)
        {
            GameObject* groupObject = MakeRect(canvasObject);
            auto* rect = Managed<VE::RectTransform>(groupObject->GetTransform());
            // The group's size decides the numbers checked later: 120 wide less the left margin of
            // 3 leaves 117 for a child, and 500 is higher than the column needs at preferred
            // heights.
            rect->SetSizeDelta(VE::Vector2(120, 500));
            auto* group = dorvan::Cast<UIL::VerticalLayoutGroup>(
                Managed<VE::GameObject>(groupObject)->AddComponent(VE::TypeOf<UIL::VerticalLayoutGroup>()));
            group->SetSpacing(kGap);
            group->SetExpandChildHeight(false);
            group->margins()->SetLeft(3);
            group->margins()->SetTop(4);
            groups->Add(group);
            for (int c = 0; c < kChildren; ++c)
            {
                GameObject* child = MakeRect(groupObject);
                AddComponentWithScriptClass(*child, UI::CanvasRenderer::kClassID);
                Managed<VE::GameObject>(child)->AddComponent(VE::TypeOf<UIL::Image>());
                auto* element = dorvan::Cast<UIL::LayoutElement>(Managed<VE::GameObject>(child)->AddComponent(VE::TypeOf<UIL::LayoutElement>()));
                element->SetWidthPreferred(100.0f);
                element->SetHeightMin(10.0f);
                // Preferred heights cycle through 15, 16, 17, 18 and 19, so the 20 children of a
                // group add up to 340. Together with 19 gaps of 2 that is 378 before margins.
                element->SetHeightPreferred(static_cast<float>(15 + c % 5));
                // Children are appended group by group, so child c of group g sits at index g *
                // kChildren + c. The baseline relies on this order.
                children->Add(Managed<VE::RectTransform>(child->GetTransform()));
            }
        }
        // Handles what building the scene queued, so the first timed frame does not pay for it.
        UIL::CanvasUpdateQueue::RunUpdate();
    }
    // Needed to make the fixture a concrete class that can be created with new; it has nothing to
    // run.
    void TestBody() override {}
    void RegisterFixtureClasses() override
    {
        RegisterUIClasses();
        RegisterTextureClasses();
        RegisterShaderClasses();
    }
    std::vector<std::string> AssemblyNames() const override { return {"VornaEngine.dll", "", "Game.dll", "VornaEngine.UI.dll"}; }

    // The RectTransform is added before the parent is set, so that the object already has its
    // transform when it is linked. The object is activated here, and callers add their further
    // components to an active object.
    GameObject* MakeRect(GameObject* parent)
    {
        GameObject* object = Produce<GameObject>();
        AddComponentWithScriptClass(*object, ::RectTransform::kClassID);
        object->GetTransform()->SetParent(parent->GetTransform(), Transform::kLocalPositionStays);
        object->Activate();
        return object;
    }
    // Goes from a native object to its managed wrapper, which is created on the first request, and
    // casts that to the script type the caller names.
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

    dorvan::List<UIL::VerticalLayoutGroup*>* groups = nullptr;
    dorvan::List<VE::RectTransform*>* children = nullptr;

private:
    ProgramOwningGfxDevice m_Device;
    std::optional<ScopedInstall<IScriptComponentRules>> m_Rules;
    std::optional<dorvan::Handle<dorvan::Array<dorvan::Object*>>> m_Keep;
    size_t m_KeptCount = 0;
};

UiLayoutBenchScene& Scene()
{
    // Created with new and not deleted, so both benchmarks use the same objects and no destructor
    // runs at exit.
    static UiLayoutBenchScene* scene = new UiLayoutBenchScene();
    return *scene;
}

void BM_LayoutStage(benchmark::State& state)
{
    UiLayoutBenchScene& scene = Scene();
    size_t allocated = 0;
    for (auto _ : state)
    {
        // The collector's total counts bytes ever allocated and does not drop when memory is
        // reclaimed, so a collection in the middle of a frame cannot hide an allocation.
        const size_t before = GC_get_total_bytes();
        // Marking is inside the timed part: without it the queue would have no layout to redo
        // after the first frame.
        for (int32_t g = 0; g < scene.groups->Count(); ++g)
            (*scene.groups)[g]->MarkDirty();
        UIL::CanvasUpdateQueue::RunUpdate();
        allocated += GC_get_total_bytes() - before;
    }
    // An average over the iterations, so a single allocation while the pools warm up shows as a
    // small fraction in a long run.
    state.counters["bytes/call"] = benchmark::Counter(static_cast<double>(allocated) / static_cast<double>(state.iterations()));
    // Checks the last child of the first group: width 120 - 3 = 117 and height 15 + 19 % 5 = 19.
    // These small whole numbers are exact in a float, so comparing with != is sound. The check
    // stands after the loop and costs no measured time.
    const VE::Rect last = (*scene.children)[kChildren - 1]->GetRect();
    if (last.width != 117.0f || last.height != 15.0f + (kChildren - 1) % 5)
        state.SkipWithError("the layout did not place the children");
}
BENCHMARK(BM_LayoutStage)->Unit(benchmark::kMicrosecond);

// One column per group: the children's sizes through the layout utility, the column's totals, then
// each child placed on both axes from the parent's left and top edges.
void BM_LayoutBaselineColumns(benchmark::State& state)
{
    UiLayoutBenchScene& scene = Scene();
    // One group's sizes at a time, on the stack and overwritten for the next group, so the
    // baseline's own bookkeeping takes nothing from the managed heap.
    float minHeights[kChildren], preferredHeights[kChildren], widths[kChildren];
    size_t allocated = 0;
    for (auto _ : state)
    {
        const size_t before = GC_get_total_bytes();
        for (int32_t g = 0; g < kGroups; ++g)
        {
            VE::RectTransform* groupRect = (*scene.groups)[g]->rectTransform();
            const VE::Rect area = groupRect->GetRect();
            float totalMin = 7.0f, totalPreferred = 7.0f;
            for (int32_t c = 0; c < kChildren; ++c)
            {
                VE::RectTransform* child = (*scene.children)[g * kChildren + c];
                widths[c] = std::max(UIL::LayoutUtility::SizePreferred(child, 0), UIL::LayoutUtility::SizeMin(child, 0));
                // The flexible size plays no part in the arithmetic below. It is read because the
                // baseline has to cover the same queries, and DoNotOptimize keeps the unused
                // result from being dropped.
                benchmark::DoNotOptimize(UIL::LayoutUtility::SizeFlexible(child, 0));
                minHeights[c] = UIL::LayoutUtility::SizeMin(child, 1);
                preferredHeights[c] = UIL::LayoutUtility::SizePreferred(child, 1);
                benchmark::DoNotOptimize(UIL::LayoutUtility::SizeFlexible(child, 1));
                totalMin += minHeights[c] + kGap;
                totalPreferred += preferredHeights[c] + kGap;
            }
            // The loop added a gap after each child, but 20 children have 19 gaps between them, so
            // one is taken off both totals.
            totalMin -= kGap;
            totalPreferred -= kGap;
            // Says how far the children grow from minimum, at 0, to preferred, at 1. The group is
            // 500 high and the preferred column far lower, so the quotient exceeds 1 and is
            // clamped to 1.
            const float t = std::clamp((area.height - totalMin) / (totalPreferred - totalMin), 0.0f, 1.0f);
            float y = 4.0f;
            for (int32_t c = 0; c < kChildren; ++c)
            {
                VE::RectTransform* child = (*scene.children)[g * kChildren + c];
                const float width = std::clamp(area.width - 3.0f, 0.0f, area.width);
                // The child fills the width right of the margin unless its own width is larger:
                // max(100, 117) gives 117.
                child->AnchorToParentEdge(VE::RectTransform::kEdgeLeft, 3.0f, std::max(widths[c], width));
                // With t at 1 the first child gets 10 + (15 - 10) * 1 = 15. It starts at y = 4, so
                // the second one starts at 4 + 15 + 2 = 21.
                const float height = minHeights[c] + (preferredHeights[c] - minHeights[c]) * t;
                child->AnchorToParentEdge(VE::RectTransform::kEdgeTop, y, height);
                y += height + kGap;
            }
        }
        allocated += GC_get_total_bytes() - before;
    }
    state.counters["bytes/call"] = benchmark::Counter(static_cast<double>(allocated) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_LayoutBaselineColumns)->Unit(benchmark::kMicrosecond);
}  // namespace
