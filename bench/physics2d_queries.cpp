// 2D queries over 1000 static box colliders in a grid: OverlapPoint and a 20-unit Raycast through the
// engine (layer, depth and trigger filters, the exact point test, the start-inside point query and
// the sort) against b2World::QueryAABB and b2World::RayCast with a callback that only counts, on a
// bare world of the same boxes in the same run (target: at most 1.5x each). Also the decomposition of
// a 64-point concave path into convex pieces against tessellating the same path into triangles alone
// (target: at most 3x).
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"

#include <GL/glu.h>
#include "tests/Runtime/Physics2D/Physics2DEngineStartup.h"

#include <benchmark/benchmark.h>
#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace
{
// Runs the same probe points through two scenes holding the same grid of boxes. Engine() gives one
// scene shared by the whole process, while the two bare Box2D benchmarks each keep a static
// BareQueryScene. Queries leave the scenes as they are, and the counters give averages per
// iteration, so runs of different length can be compared. The path benchmarks share StarPath; the
// tessellating one gathers its triangles through GLU callbacks that write into a TrianglesOnly.
constexpr int kColumns = 40;
constexpr int kRows = 25;
// Boxes one unit wide leave gaps of 0.5. The centres run from 0 to 58.5 in x and from 0 to 36 in
// y.
constexpr float kSpacing = 1.5f;
constexpr int kProbeCount = 256;

// Fills row by row: box 41 is in column 1 of row 1, at (1.5, 1.5).
b2Vec2 BoxCentre(int i) { return b2Vec2((i % kColumns) * kSpacing, (i / kColumns) * kSpacing); }

// Points spread over the grid, about two thirds of them inside a box.
std::vector<b2Vec2> Probes()
{
    std::vector<b2Vec2> probes;
    // The fixed seed gives all query benchmarks the same points. The ranges, 0 to 59.99 and 0 to
    // 37.49, match 40 columns and 25 rows of 1.5 units.
    uint32_t seed = 12345;
    for (int i = 0; i < kProbeCount; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const float x = float(seed % 6000u) / 100.0f;
        seed = seed * 1664525u + 1013904223u;
        const float y = float(seed % 3750u) / 100.0f;
        probes.emplace_back(x, y);
    }
    return probes;
}

struct EngineQueryScene
{
    EngineQueryScene()
    {
        StartPhysics2DEngine(0.02f);
        std::string error;
        for (int i = 0; i < kColumns * kRows; ++i)
        {
            GameObject* box = CreateGameObjectWithComponents("box", {"Transform"});
            box->GetTransform()->SetPosition(Vector3f(BoxCentre(i).x, BoxCentre(i).y, 0));
            AddComponent(*box, BoxCollider2D::kClassID, error);
        }
        manager = GetPhysics2DManager();
        // One step before timing, matched by world.Step in BareQueryScene.
        manager->FixedUpdate();
    }
    Physics2DManager* manager = nullptr;
};

EngineQueryScene& Engine()
{
    static EngineQueryScene scene;
    return scene;
}

struct BareQueryScene
{
    BareQueryScene() : world(b2Vec2(0.0f, -9.81f))
    {
        b2BodyDef definition;
        // A default b2BodyDef is static and sits at the origin, so one body carries all the boxes
        // and their places are in the shapes. CreateFixture clones the shape, so the local box may
        // go out of scope.
        b2Body* ground = world.CreateBody(&definition);
        for (int i = 0; i < kColumns * kRows; ++i)
        {
            b2PolygonShape box;
            box.SetAsBox(0.5f, 0.5f, BoxCentre(i), 0.0f);
            box.m_radius = 0.01f;
            b2FixtureDef fixture;
            fixture.shape = &box;
            ground->CreateFixture(&fixture);
        }
        world.Step(0.02f, 8, 3);
    }
    b2World world;
};

struct CountingQuery : b2QueryCallback
{
    bool ReportFixture(b2Fixture*) override
    {
        ++count;
        return true;
    }
    uint64_t count = 0;
};

struct CountingRay : b2RayCastCallback
{
    float ReportFixture(b2Fixture*, const b2Vec2&, const b2Vec2&, float) override
    {
        ++count;
        // Returning 1 leaves the ray at full length, so fixtures behind the first hit are reported
        // too; returning the fraction would clip it.
        return 1.0f;
    }
    uint64_t count = 0;
};

void BM_EngineOverlapPoint(benchmark::State& state)
{
    Physics2DManager* manager = Engine().manager;
    const std::vector<b2Vec2> probes = Probes();
    size_t i = 0, found = 0;
    for (auto _ : state)
    {
        const b2Vec2& p = probes[i++ % probes.size()];
        // The mask -1 has all bits set and the depth range is unbounded, so these filters run but
        // turn nothing away.
        found += manager->OverlapPoint(Vector2f(p.x, p.y), -1, -INFINITY, INFINITY) != nullptr;
    }
    state.counters["found"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_EngineOverlapPoint);

void BM_Box2DQueryAABBCounting(benchmark::State& state)
{
    static BareQueryScene scene;
    const std::vector<b2Vec2> probes = Probes();
    CountingQuery query;
    size_t i = 0;
    for (auto _ : state)
    {
        const b2Vec2& p = probes[i++ % probes.size()];
        b2AABB box;
        box.lowerBound = box.upperBound = p;
        scene.world.QueryAABB(&query, box);
    }
    // QueryAABB compares with the enlarged boxes of the broad phase, so points just outside a box
    // can count here that the engine's exact test rejects.
    state.counters["found"] = double(query.count) / double(state.iterations());
}
BENCHMARK(BM_Box2DQueryAABBCounting);

void BM_EngineRaycast20(benchmark::State& state)
{
    Physics2DManager* manager = Engine().manager;
    const std::vector<b2Vec2> probes = Probes();
    size_t i = 0, hits = 0;
    RaycastHit2D hit;
    for (auto _ : state)
    {
        const b2Vec2& p = probes[i++ % probes.size()];
        // (0.6, 0.8) has length 1, so 20 units end at p + (12, 16), the end point the Box2D rays
        // use. The buffer has room for one hit.
        hits += manager->Raycast(Vector2f(p.x, p.y), Vector2f(0.6f, 0.8f), -1, &hit, 1, 20.0f, -INFINITY, INFINITY);
    }
    state.counters["hits"] = double(hits) / double(state.iterations());
    state.counters["treeQuality"] = GetWorld()->GetTreeQuality();
}
BENCHMARK(BM_EngineRaycast20);

void BM_Box2DRayCast20Counting(benchmark::State& state)
{
    static BareQueryScene scene;
    const std::vector<b2Vec2> probes = Probes();
    CountingRay ray;
    size_t i = 0;
    for (auto _ : state)
    {
        const b2Vec2& p = probes[i++ % probes.size()];
        scene.world.RayCast(&ray, p, p + b2Vec2(12.0f, 16.0f));
    }
    // Counts all boxes crossed, so it need not match the engine's counter. Box2D reports no hit on
    // a polygon the ray starts inside.
    state.counters["hits"] = double(ray.count) / double(state.iterations());
    // Smaller is better; both ray benchmarks report it to show whether their trees are comparable.
    state.counters["treeQuality"] = scene.world.GetTreeQuality();
}
BENCHMARK(BM_Box2DRayCast20Counting);

// A 64-point star: every other point pulled in, so the path is concave everywhere.
std::vector<Polygon2D::Path> StarPath()
{
    Polygon2D::Path path;
    for (int i = 0; i < 64; ++i)
    {
        // The angle step is a 64th of a turn, giving 32 tips at radius 3 and 32 notches at 1.5.
        const float r = i % 2 == 0 ? 3.0f : 1.5f;
        path.emplace_back(r * std::cos(i * 0.09817477f), r * std::sin(i * 0.09817477f));
    }
    return {path};
}

void BM_DecomposeConcavePath64(benchmark::State& state)
{
    const std::vector<Polygon2D::Path> paths = StarPath();
    Matrix4x4f identity;
    identity.SetIdentity();
    std::vector<b2PolygonShape> pieces;
    for (auto _ : state)
    {
        PolygonColliderBase2D::DecomposeToShapes(paths, identity, pieces);
        benchmark::DoNotOptimize(pieces.data());
    }
    state.counters["pieces"] = double(pieces.size());
}
BENCHMARK(BM_DecomposeConcavePath64);

struct TrianglesOnly
{
    // GLU and corners hold pointers into this container. A deque does not move its elements on
    // push_back; a vector could, leaving those pointers dangling.
    std::deque<std::array<GLdouble, 3>> vertices;
    std::vector<void*> corners;
};
void GLAPIENTRY BenchTessBegin(GLenum, void*) {}
// Empty, but needed: with an edge flag callback set, GLU emits separate triangles instead of fans
// and strips, so three corners always make one triangle.
void GLAPIENTRY BenchTessEdgeFlag(GLboolean, void*) {}
void GLAPIENTRY BenchTessVertex(void* vertex, void* data) { static_cast<TrianglesOnly*>(data)->corners.push_back(vertex); }
// GLU calls this when it needs a new vertex, as at a crossing of edges. The pointer stored in out
// comes back later through BenchTessVertex, so the vertex is kept in the deque.
void GLAPIENTRY BenchTessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data)
{
    auto& output = *static_cast<TrianglesOnly*>(data);
    output.vertices.push_back({coords[0], coords[1], 0.0});
    *out = output.vertices.back().data();
}

void BM_TessellateConcavePath64Alone(benchmark::State& state)
{
    const std::vector<Polygon2D::Path> paths = StarPath();
    size_t triangles = 0;
    for (auto _ : state)
    {
        TrianglesOnly output;
        GLUtesselator* tess = gluNewTess();
        gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&BenchTessBegin));
        gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&BenchTessEdgeFlag));
        gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&BenchTessVertex));
        gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&BenchTessCombine));
        gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
        gluTessNormal(tess, 0.0, 0.0, 1.0);
        gluTessBeginPolygon(tess, &output);
        for (const Polygon2D::Path& path : paths)
        {
            gluTessBeginContour(tess);
            for (const Vector2f& p : path)
            {
                output.vertices.push_back({p.x, p.y, 0.0});
                // The address is passed twice, as the coordinates and as the data handed to
                // BenchTessVertex.
                gluTessVertex(tess, output.vertices.back().data(), output.vertices.back().data());
            }
            gluTessEndContour(tess);
        }
        // GLU delivers the triangles during this call, so output has to live until it returns and
        // the corners are counted after it. A simple 64-point path gives 62 triangles if no vertex
        // is added.
        gluTessEndPolygon(tess);
        gluDeleteTess(tess);
        triangles = output.corners.size() / 3;
        benchmark::DoNotOptimize(output.corners.data());
    }
    state.counters["triangles"] = double(triangles);
}
BENCHMARK(BM_TessellateConcavePath64Alone);
}  // namespace

namespace
{
// The counting ray on the engine's own world, to tell the tree from the engine's filtering.
void BM_Box2DRayCast20CountingEngineWorld(benchmark::State& state)
{
    // Builds the scene if no earlier benchmark has, so that GetWorld() below holds the boxes.
    Engine();
    const std::vector<b2Vec2> probes = Probes();
    CountingRay ray;
    size_t i = 0;
    for (auto _ : state)
    {
        const b2Vec2& p = probes[i++ % probes.size()];
        GetWorld()->RayCast(&ray, p, p + b2Vec2(12.0f, 16.0f));
    }
    state.counters["hits"] = double(ray.count) / double(state.iterations());
}
BENCHMARK(BM_Box2DRayCast20CountingEngineWorld);
}  // namespace
