// The UI kit's panel frame update against plain loops over the same work in the same run:
// - A panel of 2000 one-quad widgets of one material, 10% of them changing colour each frame: the
//   panel's frame update (transform and visibility checks, geometry refill, upload into the draw call's
//   mesh) against a loop giving the same vertices, uvs and colours of all 2000 quads to the same mesh;
//   at most 1.5x.
// - An unchanged frame: the panel's frame update against a loop reading each widget's transform-changed
//   flag; at most 1.5x.
// - A full rebuild of the panel's draw calls, reported.
// The colour changes and the frame count's advance happen outside the timed part.

#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshBindings.h"
#include "Runtime/Camera/CameraBindings.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Screen/ScreenSystemInternalCalls.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptComponentRules.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Kit/Drawing/UIDrawCall.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/KitAssembly.h"
#include "tests/support/ProgramOwningGfxDevice.h"
#include "tests/support/ScriptingSceneTest.h"

#include <benchmark/benchmark.h>

#include <optional>

namespace kitbench
{
namespace VE = VornaEngine;

constexpr int kWidgets = 2000;
// 200 widgets change per frame, so ten rounds of ChangeColours go once through all 2000.
constexpr int kChanging = kWidgets / 10;

// A widget of one quad over its rectangle in its colour, with the material it is given.
class BenchQuad : public Kiru::UIElement
{
    DORVAN_CLASS(BenchQuad)
public:
    VE::Material* material;

    VE::Material* GetMaterial() override { return material; }
    // Adds four vertices, four uvs and four colours, so the three lists stay in step. Positions
    // are relative to the widget itself; the baseline loop has to add the widget's place on its
    // own.
    void OnFill(Kiru::BufferList<Vector3>* verts, Kiru::BufferList<Vector2>* uvs, Kiru::BufferList<Color32>* cols) override
    {
        const Vector4 d = GetDrawingDimensions();
        // The cast cuts the fraction off: 0.5 * 255 = 127.5 becomes 127. Components must lie
        // between 0 and 1, because converting a float outside the range of uint8_t is undefined.
        // Alpha comes from finalAlpha and not from the widget's own colour.
        const Color32 c = Color32(static_cast<uint8_t>(m_Color.r * 255.0f), static_cast<uint8_t>(m_Color.g * 255.0f),
                                  static_cast<uint8_t>(m_Color.b * 255.0f), static_cast<uint8_t>(finalAlpha * 255.0f));
        // The corners go round the rectangle from (x, y) over (x, w) and (z, w) to (z, y). The uvs
        // below follow the same order, and the baseline writes its quads in it too.
        verts->Add(Vector3(d.x, d.y, 0.0f));
        verts->Add(Vector3(d.x, d.w, 0.0f));
        verts->Add(Vector3(d.z, d.w, 0.0f));
        verts->Add(Vector3(d.z, d.y, 0.0f));
        uvs->Add(Vector2(0.0f, 0.0f));
        uvs->Add(Vector2(0.0f, 1.0f));
        uvs->Add(Vector2(1.0f, 1.0f));
        uvs->Add(Vector2(1.0f, 0.0f));
        for (int i = 0; i < 4; ++i)
            cols->Add(c);
    }
};

DORVAN_DEFINE_CLASS(BenchQuad, "KitBench", "BenchQuad", "KitBench", Kiru::UIElement)
{
    c.Field("material", &BenchQuad::material);
    c.Method<&BenchQuad::GetMaterial>("get_material", dorvan::kMethodVirtual);
    c.Method<&BenchQuad::OnFill>("OnFill", dorvan::kMethodVirtual);
}

// Builds one panel with all its widgets, which the benchmarks share. They also share the clock,
// the recolour round and the draw call's mesh, so each benchmark starts from what the one before
// left behind.
class KitPanelBenchScene : public ScriptingSceneTest
{
public:
    KitPanelBenchScene()
    {
        VE::RegisterEngineClasses();
        Kiru::RegisterKitClasses();
        dorvan::RegisterClasses({&BenchQuad::StaticClass});
        RegisterEngineInternalCalls();
        dorvan_start_runtime("DORVAN Root Domain");
        SetUp();
        // The device is a member of the scene and so lives as long as the scene that installs it.
        // It is in place before the shader, the material and the panel are made.
        SetGfxDevice(&m_Device);
        RegisterInternalCalls(kMeshInternalCalls);
        RegisterInternalCalls(kShaderInternalCalls);
        RegisterInternalCalls(kCameraInternalCalls);
        RegisterInternalCalls(kScreenSystemInternalCalls);
        m_Rules.emplace(gScriptComponentRules, &GetScriptComponentRules());
        for (dorvan::Class* klass : {BenchQuad::StaticClass(), Kiru::UIPanel::StaticClass(), Kiru::UIDrawCall::StaticClass()})
            CreateScriptAssetForClass(klass);
        // Holds the objects the scene reaches by raw pointer, so that the collector keeps them.
        // Seven of the 16 slots are used.
        m_Keep.emplace(dorvan::NewArrayOf<dorvan::Object*>(16));

        ::Shader* shader = Produce<::Shader>();
        shader->SetScriptText("Shader \"Bench/Quad\" { SubShader { Pass { Color (1, 1, 1, 1) } } }");
        // Comes after the script text is set, so that the shader has its source when it finishes
        // loading.
        shader->PostLoad(0);
        auto* material = dorvan::New<VE::Material>();
        material->CtorWithShader(static_cast<VE::Shader*>(static_cast<dorvan::Object*>(GetOrCreateScriptingWrapper(shader))));
        // Kept at once, because many allocations follow before the panel has drawn with it. All
        // widgets share this one material, which lets them batch into a single draw call.
        Keep(material);

        auto* panelObject = VE::GameObject::New(dorvan::NewStringUtf8("Panel"));
        panel = Keep(dorvan::Cast<Kiru::UIPanel>(panelObject->AddComponent(VE::TypeOf<Kiru::UIPanel>())));
        widgets = Keep(dorvan::List<BenchQuad*>::New());
        transforms = Keep(dorvan::List<VE::Transform*>::New());
        for (int i = 0; i < kWidgets; ++i)
        {
            auto* object = VE::GameObject::New(dorvan::NewStringUtf8("Quad"));
            object->GetTransform()->SetParent(panelObject->GetTransform(), false);
            // Rows of 50 at a spacing of 12: widget 51 is in column 1 of row 1 and goes to (-288,
            // -228), and the last one, 1999, to (288, 228). With a size of 10 by 10, neighbours
            // stay 2 units apart.
            object->GetTransform()->SetLocalPosition(
                VE::Vector3(static_cast<float>((i % 50) * 12 - 300), static_cast<float>((i / 50) * 12 - 240), 0));
            auto* quad = dorvan::Cast<BenchQuad>(object->AddComponent(VE::TypeOf<BenchQuad>()));
            quad->material = material;
            quad->SetDimensions(10, 10);
            widgets->Add(quad);
            // Entry i of this list and entry i of the widget list belong to the same object; the
            // baseline loop relies on that when it pairs them.
            transforms->Add(object->GetTransform());
        }
        NextFrame();
        // The panel has to have built its draw call before the benchmarks run: they check for it,
        // and the baseline takes its mesh, before any of them updates the panel.
        RunFrame();
        RunFrame();
        // The baseline's arrays, 8000 entries each for four corners per widget, are allocated once
        // here so that its timed loop allocates none of its own.
        verts = Keep(dorvan::NewArrayOf<VE::Vector3>(kWidgets * 4));
        uvs = Keep(dorvan::NewArrayOf<VE::Vector2>(kWidgets * 4));
        cols = Keep(dorvan::NewArrayOf<VE::Color32>(kWidgets * 4));
    }
    void TestBody() override {}
    void RegisterFixtureClasses() override
    {
        RegisterMeshClasses();
        RegisterShaderClasses();
        RegisterCameraClasses();
    }
    std::vector<std::string> AssemblyNames() const override { return {"VornaEngine.dll", "", "Game.dll", "Kiru.dll"}; }

    // Moves the clock and the frame count on without running the components, so that a benchmark
    // can call the panel's LateUpdate itself and time that alone.
    void NextFrame()
    {
        ScriptedNow() += 0.02;
        time->AdvanceFrame();
    }
    // The next tenth of the widgets, in a new colour.
    void ChangeColours()
    {
        ++m_Round;
        // A widget's turn comes round every 10 rounds, and 10 isn't a multiple of 7, so it gets
        // another shade than the last time. The recolouring is therefore a real change and not a
        // repeat of the old value.
        const float shade = static_cast<float>(m_Round % 7) / 7.0f;
        // The round number picks the block: round 1 recolours widgets 200 to 399, and round 10
        // wraps to 0 to 199. The count runs on from one benchmark to the next.
        for (int i = 0; i < kChanging; ++i)
            (*widgets)[(m_Round * kChanging + i) % kWidgets]->SetColor(VE::Color(shade, 1.0f - shade, 0.5f, 1.0f));
    }
    // Puts the object into the next slot and returns it unchanged, so it can wrap a creation. It
    // needs the array emplaced and a slot free.
    template<class T>
    T* Keep(T* object)
    {
        (*m_Keep->Get())[m_KeptCount++] = object;
        return object;
    }

    Kiru::UIPanel* panel = nullptr;
    dorvan::List<BenchQuad*>* widgets = nullptr;
    dorvan::List<VE::Transform*>* transforms = nullptr;
    dorvan::Array<VE::Vector3>* verts = nullptr;
    dorvan::Array<VE::Vector2>* uvs = nullptr;
    dorvan::Array<VE::Color32>* cols = nullptr;

private:
    ProgramOwningGfxDevice m_Device;
    std::optional<ScopedInstall<IScriptComponentRules>> m_Rules;
    std::optional<dorvan::Handle<dorvan::Array<dorvan::Object*>>> m_Keep;
    size_t m_KeptCount = 0;
    int m_Round = 0;
};

KitPanelBenchScene& Scene()
{
    static KitPanelBenchScene* scene = new KitPanelBenchScene();
    return *scene;
}

// The comparison with a loop that fills one mesh holds only if the panel draws all widgets in one
// call. Called before the loop, a failure keeps the loop from running; called after it, it marks
// the result as an error. The count is tested first, so entry 0 is read only when it exists.
void CheckOneDrawCall(benchmark::State& state, KitPanelBenchScene& scene)
{
    if (scene.panel->drawCalls->count != 1 || (*scene.panel->drawCalls)[0]->widgetCount != kWidgets)
        state.SkipWithError("the widgets are not batched into one draw call");
}

void BM_PanelFrameTenPercentRecoloured(benchmark::State& state)
{
    KitPanelBenchScene& scene = Scene();
    CheckOneDrawCall(state, scene);
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.NextFrame();
        scene.ChangeColours();
        state.ResumeTiming();
        // Called directly instead of through a whole frame, so that other components and the rest
        // of the frame aren't timed.
        scene.panel->LateUpdate();
    }
    CheckOneDrawCall(state, scene);
}
BENCHMARK(BM_PanelFrameTenPercentRecoloured)->Unit(benchmark::kMicrosecond);

// The same quads (each widget's rectangle at its place, its colour) to the same mesh, also paused for the
// same frame step so that both measure alike.
void BM_PanelFrameBaselineFillMesh(benchmark::State& state)
{
    KitPanelBenchScene& scene = Scene();
    // Fetched once before the loop. This benchmark doesn't update the panel, so the draw call and
    // its mesh stay the same throughout.
    VE::Mesh* mesh = (*scene.panel->drawCalls)[0]->m_Mesh;
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.NextFrame();
        scene.ChangeColours();
        state.ResumeTiming();
        VE::Vector3* v = scene.verts->Data();
        VE::Vector2* u = scene.uvs->Data();
        VE::Color32* c = scene.cols->Data();
        for (int32_t i = 0; i < scene.widgets->Count(); ++i)
        {
            BenchQuad* w = (*scene.widgets)[i];
            const VE::Vector3 p = (*scene.transforms)[i]->GetLocalPosition();
            const VE::Vector4 d = w->GetDrawingDimensions();
            const VE::Color col = w->GetColor();
            const VE::Color32 c32(static_cast<uint8_t>(col.r * 255.0f), static_cast<uint8_t>(col.g * 255.0f),
                                  static_cast<uint8_t>(col.b * 255.0f), static_cast<uint8_t>(col.a * 255.0f));
            // Widget i owns entries 4i to 4i + 3; the last widget ends at 7999, which is the last
            // entry of the arrays.
            const int32_t k = i * 4;
            // The widgets are direct children of the panel and are given no rotation or scale, so
            // adding the local position is enough to bring a corner into the panel's space.
            v[k] = VE::Vector3(p.x + d.x, p.y + d.y, p.z);
            v[k + 1] = VE::Vector3(p.x + d.x, p.y + d.w, p.z);
            v[k + 2] = VE::Vector3(p.x + d.z, p.y + d.w, p.z);
            v[k + 3] = VE::Vector3(p.x + d.z, p.y + d.y, p.z);
            u[k] = VE::Vector2(0, 0);
            u[k + 1] = VE::Vector2(0, 1);
            u[k + 2] = VE::Vector2(1, 1);
            u[k + 3] = VE::Vector2(1, 0);
            c[k] = c[k + 1] = c[k + 2] = c[k + 3] = c32;
        }
        mesh->set_vertices(scene.verts);
        mesh->set_uv(scene.uvs);
        mesh->set_colors32(scene.cols);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PanelFrameBaselineFillMesh)->Unit(benchmark::kMicrosecond);

void BM_PanelFrameUnchanged(benchmark::State& state)
{
    KitPanelBenchScene& scene = Scene();
    scene.NextFrame();
    // An untimed update first. The baseline before it recolours widgets and writes the mesh
    // without updating the panel, so changes may still be waiting; taking them up here keeps them
    // out of the first timed frame.
    scene.panel->LateUpdate();
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.NextFrame();
        state.ResumeTiming();
        scene.panel->LateUpdate();
    }
    CheckOneDrawCall(state, scene);
}
BENCHMARK(BM_PanelFrameUnchanged)->Unit(benchmark::kMicrosecond);

void BM_PanelFrameBaselineChangedFlags(benchmark::State& state)
{
    KitPanelBenchScene& scene = Scene();
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.NextFrame();
        state.ResumeTiming();
        int changed = 0;
        // Nothing in this loop moves a widget; the flags are summed so that the reads have a
        // result, which is then handed to DoNotOptimize.
        for (int32_t i = 0; i < scene.transforms->Count(); ++i)
            changed += (*scene.transforms)[i]->GetHasChanged() ? 1 : 0;
        benchmark::DoNotOptimize(changed);
    }
}
BENCHMARK(BM_PanelFrameBaselineChangedFlags)->Unit(benchmark::kMicrosecond);

void BM_PanelFullRebuild(benchmark::State& state)
{
    KitPanelBenchScene& scene = Scene();
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.NextFrame();
        // Called while the clock is stopped, so the time reported is that of the LateUpdate that
        // follows.
        scene.panel->RebuildAllDrawCalls();
        state.ResumeTiming();
        scene.panel->LateUpdate();
    }
    CheckOneDrawCall(state, scene);
}
BENCHMARK(BM_PanelFullRebuild)->Unit(benchmark::kMicrosecond);
}  // namespace kitbench
