// The UI kit's layout containers against plain loops in the same run:
// - A grid of 1000 children, 25 to a line: its reposition (a fresh child list, the cell positions, the
//   local positions set, each child's z kept) against a plain loop over the grid's children setting the
//   same local positions (reading the z it keeps); at most 1.5x. Also reported: the same loop over a kept
//   list of the transforms, which skips reaching the children. All alternate between two cell widths so
//   that every position changes every time.
// - One wrap-content step over 50 items in a scrolling panel (the clip offset moves by 37 units, the items
//   that scrolled out wrap round), reported.

#include "Runtime/Camera/CameraBindings.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Screen/ScreenSystemInternalCalls.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptComponentRules.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/Interaction/UIGrid.h"
#include "Scripts/Kit/Interaction/UIScrollViewLink.h"
#include "Scripts/Kit/Interaction/UIWrapContent.h"
#include "Scripts/Kit/KitAssembly.h"
#include "tests/support/ScriptingSceneTest.h"

#include <benchmark/benchmark.h>

#include <optional>

namespace kitlayoutbench
{
namespace VE = VornaEngine;

// The last cell, index 999, stands in column 24 of row 39, since 999 % 25 = 24 and 999 / 25 = 39.
// The check at the end of BM_GridReposition has 24 and 39 written out, so a change to this count
// or to the line length has to be carried over there.
constexpr int kCells = 1000;
constexpr int kPerLine = 25;
constexpr int kItems = 50;

// What the wrap content asks of its scroll view.
class BenchScrollView : public VE::ScriptBehaviour
{
    DORVAN_CLASS(BenchScrollView)
public:
    int32_t movement;
    bool restrictWithinPanel;
};

DORVAN_DEFINE_CLASS(BenchScrollView, "KitBench", "UIScrollView", "KitBench", VE::ScriptBehaviour)
{
    c.Field("movement", &BenchScrollView::movement);
    c.Field("restrictWithinPanel", &BenchScrollView::restrictWithinPanel);
}

// A test fixture used without the test runner: the constructor calls SetUp itself and then builds
// the objects the benchmarks share. Positions, cell width and clip offset left by one benchmark
// are what the next one starts from.
class KitLayoutBenchScene : public ScriptingSceneTest
{
public:
    KitLayoutBenchScene()
    {
        // The engine, kit and bench classes are registered before the runtime starts, and SetUp
        // runs after it. Keep that order when adding a class.
        VE::RegisterEngineClasses();
        Kiru::RegisterKitClasses();
        dorvan::RegisterClasses({&BenchScrollView::StaticClass});
        RegisterEngineInternalCalls();
        dorvan_start_runtime("DORVAN Root Domain");
        SetUp();
        RegisterInternalCalls(kCameraInternalCalls);
        RegisterInternalCalls(kScreenSystemInternalCalls);
        m_Rules.emplace(gScriptComponentRules, &GetScriptComponentRules());
        // Each script class added as a component below gets its script asset here, before the
        // first AddComponent.
        for (dorvan::Class* klass : {Kiru::UIGrid::StaticClass(), Kiru::UIPanel::StaticClass(),
                                     Kiru::UIWrapContent::StaticClass(), BenchScrollView::StaticClass()})
            CreateScriptAssetForClass(klass);
        Kiru::UIScrollViewLink::s_ScrollViewClass = BenchScrollView::StaticClass();
        // The collector has to see the objects that the scene holds by raw pointer, so they are
        // also stored in this array, which a handle keeps alive. It must exist before the first
        // call of Keep, which writes straight into it.
        m_Keep.emplace(dorvan::NewArrayOf<dorvan::Object*>(8));

        auto* gridObject = VE::GameObject::New(dorvan::NewStringUtf8("Grid"));
        grid = Keep(dorvan::Cast<Kiru::UIGrid>(gridObject->AddComponent(VE::TypeOf<Kiru::UIGrid>())));
        grid->maxPerLine = kPerLine;
        grid->cellWidth = 40;
        grid->cellHeight = 30;
        transforms = Keep(dorvan::List<VE::Transform*>::New());
        for (int i = 0; i < kCells; ++i)
        {
            auto* cell = VE::GameObject::New(dorvan::NewStringUtf8("Cell"));
            cell->GetTransform()->SetParent(gridObject->GetTransform(), false);
            // Cells enter this list in the order they are parented, so index i means the same cell
            // here and in the order the children were added.
            transforms->Add(cell->GetTransform());
        }

        auto* panelObject = VE::GameObject::New(dorvan::NewStringUtf8("Panel"));
        panel = Keep(dorvan::Cast<Kiru::UIPanel>(panelObject->AddComponent(VE::TypeOf<Kiru::UIPanel>())));
        panel->SetClipping(Kiru::UIPanel::Soft);
        panel->SetBaseClipRegion(VE::Vector4(0, 0, 400, 300));
        auto* scroll = dorvan::Cast<BenchScrollView>(panelObject->AddComponent(VE::TypeOf<BenchScrollView>()));
        scroll->movement = 1;
        auto* wrapObject = VE::GameObject::New(dorvan::NewStringUtf8("Wrap"));
        wrapObject->GetTransform()->SetParent(panelObject->GetTransform(), false);
        for (int i = 0; i < kItems; ++i)
            VE::GameObject::New(dorvan::NewStringUtf8("Item"))->GetTransform()->SetParent(wrapObject->GetTransform(), false);
        // The component is added after its 50 items are parented and the panel above has its
        // scroll view, so both are in place before it first runs.
        wrap = Keep(dorvan::Cast<Kiru::UIWrapContent>(wrapObject->AddComponent(VE::TypeOf<Kiru::UIWrapContent>())));
        wrap->itemSize = 60;
        // Two frames pass before anything is timed, so that work the components do in their first
        // frames stays out of the measurements.
        RunFrame();
        RunFrame();
    }
    // Empty because the fixture serves for its setup and is never run as a test.
    void TestBody() override {}
    void RegisterFixtureClasses() override { RegisterCameraClasses(); }
    std::vector<std::string> AssemblyNames() const override { return {"VornaEngine.dll", "", "Game.dll", "Kiru.dll"}; }

    // Stores the object in the next free slot and hands the same pointer back, so a call can wrap
    // the expression that creates the object. The array has 8 slots and the constructor uses four;
    // further kept objects must fit in the rest.
    template<class T>
    T* Keep(T* object)
    {
        (*m_Keep->Get())[m_KeptCount++] = object;
        return object;
    }

    Kiru::UIGrid* grid = nullptr;
    dorvan::List<VE::Transform*>* transforms = nullptr;
    Kiru::UIPanel* panel = nullptr;
    Kiru::UIWrapContent* wrap = nullptr;

private:
    std::optional<ScopedInstall<IScriptComponentRules>> m_Rules;
    std::optional<dorvan::Handle<dorvan::Array<dorvan::Object*>>> m_Keep;
    size_t m_KeptCount = 0;
};

KitLayoutBenchScene& Scene()
{
    // Built on the first call, before that benchmark's timed loop, and reused by later calls. It
    // is never deleted, so no teardown runs at exit.
    static KitLayoutBenchScene* scene = new KitLayoutBenchScene();
    return *scene;
}

void BM_GridReposition(benchmark::State& state)
{
    KitLayoutBenchScene& scene = Scene();
    int round = 0;
    for (auto _ : state)
    {
        // Round 1 sets 41, round 2 sets 40 and so on, so from the second round on each reposition
        // works with another width than the one before.
        scene.grid->cellWidth = (++round & 1) != 0 ? 41.0f : 40.0f;
        scene.grid->Reposition();
    }
    // Checked once after the loop, so the check costs no measured time. The grid still holds the
    // last width used: at 41 the last cell must be at x = 24 * 41 = 984 and y = -39 * 30 = -1170.
    // These are whole numbers that a float holds exactly, so comparing with != is sound.
    const VE::Vector3 last = (*scene.transforms)[kCells - 1]->GetLocalPosition();
    if (last.x != 24 * scene.grid->cellWidth || last.y != -39 * 30.0f)
        state.SkipWithError("the grid did not lay its cells out");
}
BENCHMARK(BM_GridReposition)->Unit(benchmark::kMicrosecond);

void BM_GridBaselineSetPositions(benchmark::State& state)
{
    KitLayoutBenchScene& scene = Scene();
    int round = 0;
    for (auto _ : state)
    {
        const float width = (++round & 1) != 0 ? 41.0f : 40.0f;
        for (int32_t i = 0; i < scene.transforms->Count(); ++i)
        {
            VE::Transform* t = (*scene.transforms)[i];
            // Column and row come from the remainder and the quotient: at width 41, cell 26 is in
            // column 1 of row 1 and goes to (41, -30). Rows run downwards, hence the negated y
            // below.
            const float x = static_cast<float>(i % kPerLine) * width;
            const float y = static_cast<float>(i / kPerLine) * 30.0f;
            t->SetLocalPosition(VE::Vector3(x, -y, t->GetLocalPosition().z));
        }
        // Makes the compiler treat the written positions as observed, so it can't drop or postpone
        // the stores.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GridBaselineSetPositions)->Unit(benchmark::kMicrosecond);

void BM_GridBaselineChildLoop(benchmark::State& state)
{
    KitLayoutBenchScene& scene = Scene();
    VE::Transform* parent = scene.grid->GetTransform();
    int round = 0;
    for (auto _ : state)
    {
        const float width = (++round & 1) != 0 ? 41.0f : 40.0f;
        // Read once per round, since setting positions neither adds nor removes children.
        const int32_t count = parent->GetChildCount();
        for (int32_t i = 0; i < count; ++i)
        {
            VE::Transform* t = parent->GetChild(i);
            const float x = static_cast<float>(i % kPerLine) * width;
            const float y = static_cast<float>(i / kPerLine) * 30.0f;
            t->SetLocalPosition(VE::Vector3(x, -y, t->GetLocalPosition().z));
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GridBaselineChildLoop)->Unit(benchmark::kMicrosecond);

void BM_WrapContentStep50Items(benchmark::State& state)
{
    KitLayoutBenchScene& scene = Scene();
    float offset = 0.0f;
    for (auto _ : state)
    {
        // A step is shorter than the item size of 60, so it passes at most one item boundary. 60
        // steps cover 2220 units, which is 37 items, so steps that pass a boundary mix with steps
        // that don't.
        offset -= 37.0f;
        // No frame is run in the loop, so the time covers just what setting the clip offset sets
        // off by itself.
        scene.panel->SetClipOffset(VE::Vector2(0.0f, offset));
    }
}
BENCHMARK(BM_WrapContentStep50Items)->Unit(benchmark::kMicrosecond);
}  // namespace kitlayoutbench
