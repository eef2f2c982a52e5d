// The UI kit's event camera against the engine's physics in the same run:
// - The hit under a touch among 200 overlapping widget colliders (the event camera's raycast: every hit
//   filtered by its widget, depth-sorted and tested against its panel's clipping) against the engine's
//   RaycastAll of the same ray with the same length and mask; at most 2x.

#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "KitEventCameraBenchScene.h"

#include <benchmark/benchmark.h>

namespace kiteventsbench
{
namespace VE = VornaEngine;

constexpr int kWidgets = 200;

class KitEventsBenchScene : public kitbenchscene::KitEventCameraBenchScene
{
public:
    KitEventsBenchScene() : KitEventCameraBenchScene(128, {Kiru::UIElement::StaticClass()})
    {
        auto* root = VE::GameObject::New(dorvan::NewStringUtf8("Root"));
        root->AddComponent(VE::TypeOf<Kiru::UIPanel>());
        // Every widget covers the screen centre, each at its own depth and a little apart along the ray.
        for (int i = 0; i < kWidgets; ++i)
        {
            auto* object = VE::GameObject::New(dorvan::NewStringUtf8("Widget"));
            object->GetTransform()->SetParent(root->GetTransform(), false);
            object->GetTransform()->SetLocalPosition(VE::Vector3(static_cast<float>(i % 7), static_cast<float>(i % 5), 0.0f));
            auto* widget = dorvan::Cast<Kiru::UIElement>(object->AddComponent(VE::TypeOf<Kiru::UIElement>()));
            widget->SetDimensions(60, 60);
            widget->SetDepth((i * 37) % kWidgets);
            Kiru::KiruTools::AddWidgetCollider(object);
        }
        RunFrame();
        RunFrame();
        point = VE::Vector3(64.0f, 64.0f, 0.0f);
        ray = camera->ScreenPointToRay(point);
        distance = camera->GetFarClipPlane() - camera->GetNearClipPlane();
        mask = camera->GetCullingMask();
    }
    VE::Vector3 point;
    VE::Ray ray;
    float distance = 0.0f;
    int32_t mask = -1;
};

KitEventsBenchScene& Scene()
{
    static KitEventsBenchScene* scene = new KitEventsBenchScene();
    return *scene;
}

void BM_EventCameraHitAmong200Widgets(benchmark::State& state)
{
    KitEventsBenchScene& scene = Scene();
    if (Kiru::UICamera::GetPrimaryEventCamera() == nullptr)
        state.SkipWithError("no event camera");
    else if (!Kiru::UICamera::Raycast(scene.point))
        state.SkipWithError("nothing under the touch");
    else if (dorvan::ArrayBase* hits = VE::Physics::RaycastAll(scene.ray, scene.distance, scene.mask);
             hits == nullptr || hits->Length() != static_cast<size_t>(kWidgets))
        state.SkipWithError("the ray does not cross every widget collider");
    else if (Kiru::UICamera::hitObject->GetComponent<Kiru::UIElement>()->GetDepth() != kWidgets - 1)
        state.SkipWithError("the hit is not the topmost widget");
    for (auto _ : state)
    {
        const bool hit = Kiru::UICamera::Raycast(scene.point);
        benchmark::DoNotOptimize(hit);
        benchmark::DoNotOptimize(Kiru::UICamera::hitObject);
    }
}
BENCHMARK(BM_EventCameraHitAmong200Widgets)->Unit(benchmark::kMicrosecond);

void BM_EventCameraBaselineRaycastAll(benchmark::State& state)
{
    KitEventsBenchScene& scene = Scene();
    for (auto _ : state)
    {
        dorvan::ArrayBase* hits = VE::Physics::RaycastAll(scene.ray, scene.distance, scene.mask);
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_EventCameraBaselineRaycastAll)->Unit(benchmark::kMicrosecond);
}  // namespace kiteventsbench
