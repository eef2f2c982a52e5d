// Navigation: path queries per second on generated grid meshes of about 1 000, 10 000 and 100 000
// polygons, and crowd updates per second for 100, 1 000 and 5 000 agents on those meshes, with the
// crowd's member phases on a job scheduler of 1, 2, 4 and 8 workers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Threads/JobScheduler.h"
#include "Runtime/Navigation/Core/AgentCrowd.h"
#include "Runtime/Navigation/Core/NavMesh.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "tools/navtiles/NavTileBuilder.h"

namespace
{
// Times route searches and crowd steps over shared square meshes. meshOfSize builds a mesh on
// first request and keeps it in a static table, so both benchmarks pay for generation before their
// timed loops. randomPoint supplies starts and goals from fixed seeds, and orderEveryone turns
// such points into move orders, which the crowd benchmark issues once after adding its members and
// again at intervals.
struct GridMesh
{
    int tiles;
    int cellsPerTile;
    dtNavMesh* mesh;
    float size() const { return float(tiles * cellsPerTile); }
};

// 1 x 1 tiles of 32 x 32 (1 024), 2 x 2 of 50 x 50 (10 000), 4 x 4 of 80 x 80 (102 400 polygons).
GridMesh& meshOfSize(int index)
{
    // The index is not range-checked, so benchmark arguments must stay within 0 to 2. A null mesh
    // marks an entry still to be built.
    static GridMesh meshes[3] = {{1, 32, nullptr}, {2, 50, nullptr}, {4, 80, nullptr}};
    GridMesh& g = meshes[index];
    if (g.mesh == nullptr)
    {
        navtiles::GridLayout grid;
        grid.cellsPerTile = g.cellsPerTile;
        const std::vector<uint8_t> set = navtiles::buildGridMeshSet(grid, g.tiles, g.tiles);
        g.mesh = dtCreateNavMesh();
        if (NavStatusFailed(g.mesh->loadMeshSet(set.data(), set.size())))
        {
            std::fprintf(stderr, "navigation bench: the generated %d x %d tile mesh does not load\n", g.tiles, g.tiles);
            std::abort();
        }
    }
    return g;
}

Vector3f randomPoint(std::mt19937& random, float size)
{
    // The quarter-unit margin keeps points off the outer border; on the largest mesh, 4 * 80 =
    // 320, coordinates run from 0.25 to 319.75.
    std::uniform_real_distribution<float> coordinate(0.25f, size - 0.25f);
    return Vector3f(coordinate(random), 0, coordinate(random));
}

void BM_PathQuery(benchmark::State& state)
{
    GridMesh& g = meshOfSize(int(state.range(0)));
    dtNavMeshQuery* query = dtCreateNavMeshQuery(g.mesh, 65535);
    dtQueryFilter filter;
    std::mt19937 random(7);
    const Vector3f extents(0.5f, 1, 0.5f);
    std::vector<dtPolyHandle> path(4096);
    for (auto _ : state)
    {
        const Vector3f a = randomPoint(random, g.size()), b = randomPoint(random, g.size());
        dtPolyHandle from = 0, to = 0;
        query->findNearestPoly(a, extents, filter, &from, nullptr);
        query->findNearestPoly(b, extents, filter, &to, nullptr);
        query->beginPathSearch(from, to, a, b, &filter);
        // The huge iteration budget is meant to let one call carry the search through instead of
        // slicing it over frames.
        query->continuePathSearch(1 << 30, nullptr);
        int count = 0;
        query->finishPathSearch(path.data(), &count, int(path.size()));
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["polygons"] = double(g.tiles * g.tiles * g.cellsPerTile * g.cellsPerTile);
    dtDestroyNavMeshQuery(query);
}
BENCHMARK(BM_PathQuery)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void orderEveryone(dtAgentCrowd& crowd, int agents, std::mt19937& random, float size)
{
    dtQueryFilter filter;
    for (int i = 0; i < agents; ++i)
    {
        const Vector3f target = randomPoint(random, size);
        dtPolyHandle handle = 0;
        Vector3f onMesh;
        crowd.query()->findNearestPoly(target, crowd.queryExtents(), filter, &handle, &onMesh);
        // A zero handle means no polygon was found near the target; that agent gets no new order.
        // Members are addressed as 0 to agents - 1.
        if (handle)
            crowd.orderMoveTo(i, handle, onMesh);
    }
}

// Arguments: mesh size index, agents, workers.
void BM_CrowdUpdate(benchmark::State& state)
{
    GridMesh& g = meshOfSize(int(state.range(0)));
    const int agents = int(state.range(1));
    const int workers = int(state.range(2));
    // Declared before the crowd, so it is destroyed after it and outlives the pointer the crowd is
    // given.
    JobScheduler scheduler(workers, JobScheduler::kGroupCount);
    dtAgentCrowd crowd;
    crowd.init(agents, 100);
    crowd.attachMesh(g.mesh, 0.25f);
    crowd.setJobScheduler(&scheduler);
    dtCrowdMemberParams params;
    params.radius = 0.2f;
    params.maxSpeed = 2.0f;
    // The fixed seed gives every worker count the same starting points and first targets for a
    // given mesh and agent count.
    std::mt19937 random(11);
    for (int i = 0; i < agents; ++i)
    {
        int index;
        crowd.addMember(&index, randomPoint(random, g.size()), params);
    }
    orderEveryone(crowd, agents, random, g.size());
    int frame = 0;
    for (auto _ : state)
    {
        crowd.update(nullptr, 1.0f / 30.0f);
        // 150 steps of 1/30 s are 5 simulated seconds. The new orders fall inside the timed loop.
        if (++frame % 150 == 0)  // keep everyone walking
            orderEveryone(crowd, agents, random, g.size());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["jobs"] = crowd.jobCountOfLastUpdate();
}
// Real time is used because CPU time of the calling thread would miss work done on the scheduler's
// workers.
BENCHMARK(BM_CrowdUpdate)
    ->ArgsProduct({{0, 1, 2}, {100, 1000, 5000}, {1, 2, 4, 8}})
    ->ArgNames({"mesh", "agents", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
}  // namespace
