// The UI kit's sprite fills. Filling 10,000 nine-sliced sprites (the sliced fill through the widget's
// virtual rectangles, border and colour) beside a plain loop appending the same nine quads to the same
// lists. Report the ratio kit / baseline.

#include <benchmark/benchmark.h>

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Runtime.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Kit/Elements/UISpriteBase.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tools/BufferList.h"

namespace
{
using VornaEngine::Color32;
using VornaEngine::Rect;
using VornaEngine::Vector2;
using VornaEngine::Vector3;
using VornaEngine::Vector4;

constexpr int kSpriteCount = 10000;
// The order is left, bottom, right, top. On a widget from -50 to 50 this puts the inner lines at x
// = -40 and 30 and at y = -45 and 35, which are the numbers the baseline uses.
const Vector4 kBorder(10, 5, 20, 15);
const Rect kOuter(0.0f, 0.0f, 1.0f, 1.0f);
// Position and size, so the inner part ends at 0.1 + 0.6 = 0.7 across and 0.2 + 0.5 = 0.7 up. The
// baseline's texture columns and rows carry the same limits.
const Rect kInner(0.1f, 0.2f, 0.6f, 0.5f);

// A sliced sprite with a fixed border, as an atlas sprite widget answers it.
class BenchSprite : public Kiru::UISpriteBase
{
    DORVAN_CLASS(BenchSprite)
public:
    void Ctor() { UISpriteBase::Ctor(); }
    Vector4 GetBorder() override { return kBorder; }
    // The fill is the sprite's own (protected) step; the benchmark drives it from outside.
    using UISpriteBase::Fill;
};

DORVAN_DEFINE_CLASS(BenchSprite, "KitBench", "BenchSprite", "KitBench", Kiru::UISpriteBase)
{
    c.Constructor<&BenchSprite::Ctor>();
}

void StartRuntime()
{
    // Runs once however many benchmarks call it. The bench sprite's class is registered with the
    // kit's, before the runtime starts.
    static bool started = [] {
        Kiru::RegisterKitClasses();
        dorvan::RegisterClasses({&BenchSprite::StaticClass});
        RegisterEngineInternalCalls();
        dorvan_start_runtime("DORVAN Root Domain");
        return true;
    }();
    (void)started;
}

struct Lists
{
    Kiru::BufferList<Vector3>* verts;
    Kiru::BufferList<Vector2>* uvs;
    Kiru::BufferList<Color32>* cols;
    // The one handle that keeps all three lists alive. Whoever calls MakeLists must free it when
    // done, and must not use the lists after that.
    uint32_t handle;
};

Lists MakeLists()
{
    Lists l{Kiru::BufferList<Vector3>::New(), Kiru::BufferList<Vector2>::New(), Kiru::BufferList<Color32>::New(), 0};
    // A managed list that refers to the three buffers, so a single handle on it is enough to hold
    // them.
    auto* keep = dorvan::List<dorvan::Object*>::New();
    keep->Add(l.verts);
    keep->Add(l.uvs);
    keep->Add(l.cols);
    l.handle = dorvan_gc_handle_new(reinterpret_cast<DorvanObject*>(keep), false);
    return l;
}

// Called at the start of each round, so that the lists hold one round's quads and don't grow from
// round to round.
void ClearLists(const Lists& l)
{
    l.verts->Clear();
    l.uvs->Clear();
    l.cols->Clear();
}

void BM_KitFillSlicedSprites(benchmark::State& state)
{
    StartRuntime();
    auto* sprite = dorvan::New<BenchSprite>();
    sprite->Ctor();
    sprite->m_Type = Kiru::UISpriteBase::Type::Sliced;
    // No panel is there to work out the alpha, so it is set by hand; at 1 the colours come out
    // opaque, as in the baseline.
    sprite->finalAlpha = 1.0f;
    const uint32_t spriteHandle = dorvan_gc_handle_new(reinterpret_cast<DorvanObject*>(sprite), false);
    const Lists l = MakeLists();
    for (auto _ : state)
    {
        ClearLists(l);
        // The lists aren't cleared between sprites: at nine quads each, a round ends with 90,000
        // quads, or 360,000 vertices.
        for (int i = 0; i < kSpriteCount; ++i)
            sprite->Fill(l.verts, l.uvs, l.cols, kOuter, kInner);
        benchmark::DoNotOptimize(l.verts->items->Data());
    }
    // Both benchmarks report this count, so a difference between them shows that they didn't do
    // the same work.
    state.counters["quads"] = static_cast<double>(l.verts->count / 4);
    dorvan_gc_handle_free(l.handle);
    dorvan_gc_handle_free(spriteHandle);
}
BENCHMARK(BM_KitFillSlicedSprites)->Unit(benchmark::kMillisecond);

void BM_BaselineAppendNineQuads(benchmark::State& state)
{
    StartRuntime();
    const Lists l = MakeLists();
    // The 100 x 100 widget's grid lines and texture columns, as the sliced fill finds them.
    const float xs[4] = {-50.0f, -40.0f, 30.0f, 50.0f};
    // From the widget's edges and the border: -50 + 5 = -45 and 50 - 15 = 35.
    const float ys[4] = {-50.0f, -45.0f, 35.0f, 50.0f};
    const float us[4] = {0.0f, 0.1f, 0.7f, 1.0f};
    const float vs[4] = {0.0f, 0.2f, 0.7f, 1.0f};
    const Color32 c(255, 255, 255, 255);
    for (auto _ : state)
    {
        ClearLists(l);
        for (int i = 0; i < kSpriteCount; ++i)
        {
            // Column by column, each from the bottom up. The middle quad, x = 1 and y = 1, reaches
            // from (-40, -45) to (30, 35) with uvs from (0.1, 0.2) to (0.7, 0.7).
            for (int x = 0; x < 3; ++x)
            {
                for (int y = 0; y < 3; ++y)
                {
                    l.verts->Add(Vector3(xs[x], ys[y], 0.0f));
                    l.verts->Add(Vector3(xs[x], ys[y + 1], 0.0f));
                    l.verts->Add(Vector3(xs[x + 1], ys[y + 1], 0.0f));
                    l.verts->Add(Vector3(xs[x + 1], ys[y], 0.0f));
                    l.uvs->Add(Vector2(us[x], vs[y]));
                    l.uvs->Add(Vector2(us[x], vs[y + 1]));
                    l.uvs->Add(Vector2(us[x + 1], vs[y + 1]));
                    l.uvs->Add(Vector2(us[x + 1], vs[y]));
                    for (int k = 0; k < 4; ++k)
                        l.cols->Add(c);
                }
            }
        }
        benchmark::DoNotOptimize(l.verts->items->Data());
    }
    state.counters["quads"] = static_cast<double>(l.verts->count / 4);
    dorvan_gc_handle_free(l.handle);
}
BENCHMARK(BM_BaselineAppendNineQuads)->Unit(benchmark::kMillisecond);
}  // namespace
