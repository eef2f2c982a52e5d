// The UI library's two hot paths, each against a plain loop over the same work in the same run:
// - CollectHits over 8 raycasters of 100 hits each, against filling one list with the same 800 hits and
//   sorting it by the same keys (CompareHits) with the standard library's stable sort; at most 1.5x.
// - ExecuteUpHierarchy from the leaf of a 16-deep chain whose root alone receives, against walking the
//   same parents with the same component queries and calling the receiver found; at most 1.5x.
// Both report the managed bytes allocated per call ("bytes/call"); with warm pools a dispatch allocates
// nothing.

#include "Runtime/Scripting/ScriptComponentRules.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/UI/EventSystem/EventDispatch.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/EventSystem/RaycasterBase.h"
#include "Scripts/UI/UIAssembly.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "tests/support/ScriptingSceneTest.h"

#include <benchmark/benchmark.h>
#include <gc/gc.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
namespace UI = VornaEngine::UI;
using VornaEngine::GameObject;

constexpr int kRaycasters = 8;
constexpr int kHitsEach = 100;
constexpr int kChainDepth = 16;

// Appends its prepared hits.
class BenchRaycaster : public UI::RaycasterBase
{
    DORVAN_CLASS(BenchRaycaster)
public:
    dorvan::List<UI::RaycastInfo>* m_Hits;
    int32_t m_Priority;

    void Raycast(UI::PointerEventInfo*, dorvan::List<UI::RaycastInfo>* results) override
    {
        for (int32_t i = 0; i < m_Hits->Count(); ++i)
        {
            UI::RaycastInfo hit = (*m_Hits)[i];
            hit.index = static_cast<float>(results->Count());
            results->Add(hit);
        }
    }
    VornaEngine::Camera* rayCamera() override { return nullptr; }
    int32_t sortOrderPriority() override { return m_Priority; }
};

DORVAN_DEFINE_CLASS(BenchRaycaster, "Bench", "BenchRaycaster", "Bench", UI::RaycasterBase)
{
    c.Field("m_Hits", &BenchRaycaster::m_Hits);
    c.Field("m_Priority", &BenchRaycaster::m_Priority);
}

class BenchReceiver : public VornaEngine::ScriptBehaviour, public UI::IPointerDownReceiver
{
    DORVAN_CLASS(BenchReceiver)
public:
    int32_t m_Downs;
    void HandlePointerDown(UI::PointerEventInfo*) override { ++m_Downs; }
};

DORVAN_DEFINE_CLASS(BenchReceiver, "Bench", "BenchReceiver", "Bench", VornaEngine::ScriptBehaviour)
{
    c.Implements<UI::IPointerDownReceiver>();
    c.Field("m_Downs", &BenchReceiver::m_Downs);
}

// The engine's object model with the managed runtime, an event system, 8 raycasters and a 16-deep chain.
class UiBenchScene : public ScriptingSceneTest
{
public:
    UiBenchScene()
    {
        VornaEngine::RegisterEngineClasses();
        UI::RegisterUIClasses();
        RegisterEngineInternalCalls();
        dorvan_start_runtime("DORVAN Root Domain");
        SetUp();
        m_Rules.emplace(gScriptComponentRules, &GetScriptComponentRules());
        for (dorvan::Class* klass : {BenchRaycaster::StaticClass(), BenchReceiver::StaticClass(), UI::EventSystem::StaticClass()})
            CreateScriptAssetForClass(klass);
        // This scene lives in native memory, which the collector does not scan: what it holds is kept
        // through one handle from the moment it is made.
        m_Keep.emplace(dorvan::NewArrayOf<dorvan::Object*>(8));
        system = Keep(Add<UI::EventSystem>(GameObject::New(dorvan::NewStringUtf8("Events"))));
        pointer = Keep(UI::PointerEventInfo::New(system));
        results = Keep(dorvan::List<UI::RaycastInfo>::New());
        std::mt19937 random(5);
        for (int r = 0; r < kRaycasters; ++r)
        {
            auto* raycaster = Add<BenchRaycaster>(GameObject::New(dorvan::NewStringUtf8("Eyes")));
            raycaster->m_Priority = static_cast<int32_t>(random() % 3);
            raycaster->m_Hits = dorvan::List<UI::RaycastInfo>::New();
            GameObject* target = GameObject::New(dorvan::NewStringUtf8("Target"));
            for (int h = 0; h < kHitsEach; ++h)
            {
                UI::RaycastInfo hit{};
                hit.gameObject = target;
                hit.module = raycaster;
                hit.sortingLayer = static_cast<int32_t>(random() % 2);
                hit.sortingOrder = static_cast<int32_t>(random() % 4);
                hit.depth = static_cast<int32_t>(random() % 8);
                hit.distance = static_cast<float>(random() % 1000) / 10.0f;
                raycaster->m_Hits->Add(hit);
            }
        }
        system->CollectHits(pointer, results);
        sameHits = Keep(dorvan::List<UI::RaycastInfo>::New());
        for (int32_t i = 0; i < results->Count(); ++i)
            sameHits->Add((*results)[i]);
        GameObject* parent = nullptr;
        for (int level = 0; level < kChainDepth; ++level)
        {
            GameObject* made = Keep(GameObject::New(dorvan::NewStringUtf8("Level")), kChainSlot);
            if (parent != nullptr)
                made->GetTransform()->SetParent(parent->GetTransform(), false);
            else
                receiver = Add<BenchReceiver>(made);
            parent = made;
        }
        leaf = parent;
        components = Keep(dorvan::List<VornaEngine::Component*>::New());
    }
    void TestBody() override {}
    void RegisterManagedClasses() override { dorvan::RegisterClasses({&BenchRaycaster::StaticClass, &BenchReceiver::StaticClass}); }
    std::vector<std::string> AssemblyNames() const override { return {"VornaEngine.dll", "", "Game.dll", "VornaEngine.UI.dll"}; }

    // The slot of the chain's newest object (the objects above it are its parents and stay alive).
    static constexpr size_t kChainSlot = 7;
    template<class T>
    T* Keep(T* object, size_t slot = ~size_t(0))
    {
        (*m_Keep->Get())[slot == ~size_t(0) ? m_KeptCount++ : slot] = object;
        return object;
    }

    template<class T>
    T* Add(GameObject* object)
    {
        return dorvan::Cast<T>(object->AddComponent(VornaEngine::TypeOf<T>()));
    }

    UI::EventSystem* system = nullptr;
    UI::PointerEventInfo* pointer = nullptr;
    dorvan::List<UI::RaycastInfo>* results = nullptr;
    dorvan::List<UI::RaycastInfo>* sameHits = nullptr;
    BenchReceiver* receiver = nullptr;
    GameObject* leaf = nullptr;
    dorvan::List<VornaEngine::Component*>* components = nullptr;

private:
    std::optional<ScopedInstall<IScriptComponentRules>> m_Rules;
    std::optional<dorvan::Handle<dorvan::Array<dorvan::Object*>>> m_Keep;
    size_t m_KeptCount = 0;
};

UiBenchScene& Scene()
{
    static UiBenchScene* scene = new UiBenchScene();
    return *scene;
}

void ReportBytes(benchmark::State& state, size_t before)
{
    state.counters["bytes/call"] =
        benchmark::Counter(static_cast<double>(GC_get_total_bytes() - before) / static_cast<double>(state.iterations()));
}

void BM_CollectHits(benchmark::State& state)
{
    UiBenchScene& scene = Scene();
    scene.system->CollectHits(scene.pointer, scene.results);
    const size_t before = GC_get_total_bytes();
    for (auto _ : state)
    {
        scene.system->CollectHits(scene.pointer, scene.results);
        benchmark::DoNotOptimize(scene.results->m_Items);
    }
    ReportBytes(state, before);
}
BENCHMARK(BM_CollectHits);

void BM_CollectHitsBaselineFillAndSort(benchmark::State& state)
{
    UiBenchScene& scene = Scene();
    dorvan::List<UI::RaycastInfo>* list = scene.results;
    const size_t before = GC_get_total_bytes();
    for (auto _ : state)
    {
        list->Clear();
        for (int32_t i = 0; i < scene.sameHits->Count(); ++i)
            list->Add((*scene.sameHits)[i]);
        UI::RaycastInfo* data = list->m_Items->Data();
        std::stable_sort(data, data + list->Count(), [](const UI::RaycastInfo& a, const UI::RaycastInfo& b) {
            return UI::EventSystem::CompareHits(a, b) < 0;
        });
        benchmark::DoNotOptimize(list->m_Items);
    }
    ReportBytes(state, before);
}
BENCHMARK(BM_CollectHitsBaselineFillAndSort);

void BM_ExecuteUpHierarchy(benchmark::State& state)
{
    UiBenchScene& scene = Scene();
    UI::EventDispatch::ExecuteUpHierarchy(scene.leaf, scene.pointer, &UI::EventDispatch::pointerDownCall);
    const size_t before = GC_get_total_bytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(UI::EventDispatch::ExecuteUpHierarchy(scene.leaf, scene.pointer, &UI::EventDispatch::pointerDownCall));
    ReportBytes(state, before);
}
BENCHMARK(BM_ExecuteUpHierarchy);

// The same parents, the same query per object (is it there and active, its components, which of them
// receive), and the receiver called.
void BM_ExecuteUpHierarchyBaselineWalk(benchmark::State& state)
{
    UiBenchScene& scene = Scene();
    const size_t before = GC_get_total_bytes();
    for (auto _ : state)
    {
        GameObject* handled = nullptr;
        for (VornaEngine::Transform* t = scene.leaf->GetTransform(); t != nullptr && handled == nullptr; t = t->GetParent())
        {
            GameObject* gameObject = t->GetGameObject();
            if (!VornaEngine::Object::IsAlive(gameObject) || !gameObject->GetActiveInHierarchy())
                continue;
            scene.components->Clear();
            gameObject->GetComponents<VornaEngine::Component>(scene.components);
            for (int32_t i = 0; i < scene.components->Count(); ++i)
            {
                auto* receiver = dynamic_cast<UI::IPointerDownReceiver*>((*scene.components)[i]);
                auto* behaviour = dorvan::As<VornaEngine::Behaviour>((*scene.components)[i]);
                if (receiver != nullptr && behaviour->GetEnabled() && behaviour->GetIsActiveAndEnabled())
                {
                    receiver->HandlePointerDown(scene.pointer);
                    handled = gameObject;
                }
            }
        }
        benchmark::DoNotOptimize(handled);
    }
    ReportBytes(state, before);
}
BENCHMARK(BM_ExecuteUpHierarchyBaselineWalk);
}  // namespace
