// The start-up of a scene of UI kit button rows, the level's objects first and the physics settings'
// awake after them (gravity, the layer collision matrix, the default material), then the first frame
// with its fixed step. The rows sit on the UI layer, which the project's matrix lets collide only with
// itself. For 50, 100, 200 and 400 rows:
// - button rows: a sprite widget with a box collider and a button, and a label on it;
// - as the same-run baseline, in the same iteration, the same rows as plain sprites with their labels
//   (no collider, no button).
// The iteration's time is the button rows'; "plain_ms" is the baseline's and "extra_ms" what the button
// rows add over it. Each start-up begins from a fresh physics scene's collision flags. The rows are built
// as the kit's tools build them, each widget on its panel's layer: a run in which the console got anything
// is reported as an error.
// Target: the extra grows at most linearly with the rows (400 rows at most 4x 100 rows).

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Serialize/ObjectAwakeQueue.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Scripts/Kit/Interaction/UIButton.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"
#include "KitButtonRow.h"
#include "KitEventCameraBenchScene.h"
#include "tests/support/ConsoleCapture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace kitbuttonstartupbench
{
namespace VE = VornaEngine;

constexpr int kUILayer = 5;
constexpr float kRowHeight = 40.0f;

class KitButtonStartupScene : public kitbenchscene::KitEventCameraBenchScene
{
public:
    KitButtonStartupScene()
        : KitEventCameraBenchScene(512, {Kiru::UISpriteWidget::StaticClass(), Kiru::UILabel::StaticClass(),
                                         Kiru::UIButton::StaticClass()})
    {
        // The panels' draw calls take their clip properties' ids from the engine.
        RegisterInternalCalls(kShaderInternalCalls);
        // The project's matrix: the UI layer collides only with itself.
        auto& matrix = const_cast<std::vector<uint32_t>&>(GetPhysicsManager()->GetLayerCollisionMatrix());
        for (int layer = 0; layer < PhysicsManager::kLayerCount; ++layer)
            matrix[layer] = layer == kUILayer ? (1u << kUILayer) : (matrix[layer] & ~(1u << kUILayer));
        RunFrame(1.0);
    }

    // Seconds from the first row's creation to the end of the first frame.
    double StartRows(int rows, bool buttons)
    {
        LeaveScene();
        const auto start = std::chrono::steady_clock::now();
        m_Root = VE::GameObject::New(dorvan::NewStringUtf8("Root"));
        m_Root->SetLayer(kUILayer);
        m_Root->AddComponent(VE::TypeOf<Kiru::UIPanel>());
        for (int i = 0; i < rows; ++i)
            kitbenchscene::AddKitRow(m_Root, i, 240.0f - kRowHeight * static_cast<float>(i), buttons);
        GetPhysicsManager()->PostLoad(kDidLoadThreaded);
        RunFrame(0.02);
        GetPhysicsManager()->FixedStep();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // The shapes of the rows' layer in the world.
    static size_t UIShapes()
    {
        physics::Scene* world = GetPhysicsScene();
        size_t shapes = 0;
        for (size_t i = 0; world != nullptr && i < world->GetActorCount(); ++i)
            for (size_t s = 0; s < world->GetActor(i)->GetShapeCount(); ++s)
                shapes += world->GetActor(i)->GetShape(s)->GetGroup() == kUILayer ? 1 : 0;
        return shapes;
    }

private:
    // The rows leave the scene, and its collision flags are a fresh scene's again.
    void LeaveScene()
    {
        if (m_Root != nullptr)
            VE::Object::DestroyImmediate(m_Root);
        m_Root = nullptr;
        physics::Scene* world = GetPhysicsScene();
        for (uint16_t a = 0; a < PhysicsManager::kLayerCount; ++a)
            for (uint16_t b = a; b < PhysicsManager::kLayerCount; ++b)
                world->SetGroupCollisionFlag(a, b, true);
        world->SetGroupCollisionFlag(3, 3, false);
    }

    VE::GameObject* m_Root = nullptr;
};

KitButtonStartupScene& Scene()
{
    static KitButtonStartupScene* scene = new KitButtonStartupScene();
    return *scene;
}

void BM_StartButtonRowsOverPlainRows(benchmark::State& state)
{
    KitButtonStartupScene& scene = Scene();
    const int rows = static_cast<int>(state.range(0));
    ConsoleCapture console;
    scene.StartRows(rows, true);
    if (KitButtonStartupScene::UIShapes() != static_cast<size_t>(rows))
        state.SkipWithError("the button rows' colliders are not in the world on their layer");
    else if (GetPhysicsScene()->GetGroupCollisionFlag(kUILayer, 0) || !GetPhysicsScene()->GetGroupCollisionFlag(3, 3))
        state.SkipWithError("the project's matrix was not applied");
    double buttonsTotal = 0.0;
    double plainTotal = 0.0;
    for (auto _ : state)
    {
        const double buttons = scene.StartRows(rows, true);
        plainTotal += scene.StartRows(rows, false);
        buttonsTotal += buttons;
        state.SetIterationTime(buttons);
    }
    if (!console.Reports().empty())
        state.SkipWithError(("the console got: " + console.Reports().front().message).c_str());
    else if (!console.Lines().empty())
        state.SkipWithError(("the console got: " + console.Lines().front()).c_str());
    const double iterations = static_cast<double>(state.iterations());
    state.counters["rows"] = rows;
    state.counters["plain_ms"] = plainTotal * 1000.0 / iterations;
    state.counters["extra_ms"] = (buttonsTotal - plainTotal) * 1000.0 / iterations;
}
BENCHMARK(BM_StartButtonRowsOverPlainRows)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
}  // namespace kitbuttonstartupbench
