// The UI kit's scroll view, one frame of the main thread at a time: the clipped panel of rows under the
// root panel scrolls by a few units, then the frame runs (the scripts' update points with the event
// camera's raycasts and the panels' frame update) and the physics world takes its fixed step. For 50,
// 100, 200 and 400 rows:
// - button rows: a sprite widget with a box collider and a button, and a label on it (the root
//   panel carries the kinematic body that the rows' shapes hang on, so each scrolled row moves its shape
//   on that body);
// - as the same-run baseline, the same rows as plain sprites with their labels (no collider, no button).
// The widgets have no atlas or font: what a frame costs here is the kit's and the physics' part.
// Target: at 200 and 400 rows the button rows at most 1.5x the plain rows.

#include "Platform/Physics/PhysicsKit.h"
#include "Scripts/Kit/Interaction/UIButton.h"
#include "Scripts/Kit/Interaction/UIScrollView.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"
#include "KitButtonRow.h"
#include "KitEventCameraBenchScene.h"

#include <benchmark/benchmark.h>


namespace uiscrollbench
{
namespace VE = VornaEngine;

constexpr float kRowHeight = 40.0f;

class UiScrollBenchScene : public kitbenchscene::KitEventCameraBenchScene
{
public:
    UiScrollBenchScene()
        : KitEventCameraBenchScene(512, {Kiru::UISpriteWidget::StaticClass(), Kiru::UILabel::StaticClass(),
                                         Kiru::UIButton::StaticClass(), Kiru::UIScrollView::StaticClass()})
    {
        RunFrame(1.0);
    }

    // A root panel holding a clipped scroll view of the rows; the previous one leaves the scene.
    void BuildRows(int rows, bool buttons)
    {
        if (m_Root != nullptr)
            VE::Object::DestroyImmediate(m_Root);
        m_Root = VE::GameObject::New(dorvan::NewStringUtf8("Root"));
        m_Root->AddComponent(VE::TypeOf<Kiru::UIPanel>());
        auto* view = VE::GameObject::New(dorvan::NewStringUtf8("Scroll"));
        view->GetTransform()->SetParent(m_Root->GetTransform(), false);
        auto* panel = dorvan::Cast<Kiru::UIPanel>(view->AddComponent(VE::TypeOf<Kiru::UIPanel>()));
        panel->SetClipping(Kiru::UIPanel::Soft);
        panel->SetBaseClipRegion(VE::Vector4(0, 0, 400, 400));
        panel->SetDepth(1);
        scroll = dorvan::Cast<Kiru::UIScrollView>(view->AddComponent(VE::TypeOf<Kiru::UIScrollView>()));
        for (int i = 0; i < rows; ++i)
            kitbenchscene::AddKitRow(view, i, 180.0f - kRowHeight * static_cast<float>(i), buttons);
        m_Step = 0;
        for (int i = 0; i < 3; ++i)
            Frame();
    }
    // One frame of a scroll that runs down and back over the rows, a few units a frame.
    void Frame()
    {
        ++m_Step;
        scroll->MoveRelative(VE::Vector3(0, (m_Step / 100) % 2 == 0 ? 3.0f : -3.0f, 0));
        RunFrame(0.02);
        GetPhysicsManager()->FixedStep();
    }
    // The shapes on bodies in the world: the rows' shapes on the root panel's body, none for plain rows.
    static size_t BodyShapes()
    {
        physics::Scene* world = GetPhysicsScene();
        size_t shapes = 0;
        for (size_t i = 0; world != nullptr && i < world->GetActorCount(); ++i)
            if (world->GetActor(i)->IsDynamic())
                shapes += world->GetActor(i)->GetShapeCount();
        return shapes;
    }

    Kiru::UIScrollView* scroll = nullptr;

private:
    VE::GameObject* m_Root = nullptr;
    int m_Step = 0;
};

UiScrollBenchScene& Scene()
{
    static UiScrollBenchScene* scene = new UiScrollBenchScene();
    return *scene;
}

void ScrollRows(benchmark::State& state, bool buttons)
{
    UiScrollBenchScene& scene = Scene();
    const int rows = static_cast<int>(state.range(0));
    scene.BuildRows(rows, buttons);
    if (scene.BodyShapes() != (buttons ? static_cast<size_t>(rows) : 0u))
        state.SkipWithError("the rows' colliders are not on the root panel's body");
    for (auto _ : state)
        scene.Frame();
    state.counters["rows"] = rows;
}

void BM_ScrollButtonRows(benchmark::State& state) { ScrollRows(state, true); }
BENCHMARK(BM_ScrollButtonRows)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond);

void BM_ScrollBaselinePlainRows(benchmark::State& state) { ScrollRows(state, false); }
BENCHMARK(BM_ScrollBaselinePlainRows)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond);
}  // namespace uiscrollbench
