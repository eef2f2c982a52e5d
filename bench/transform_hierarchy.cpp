// Moving the root of a large transform hierarchy and reading every world position afterwards, against
// the same arithmetic in a plain loop over parent indices and local values in the same run: each local
// matrix is built from position, rotation and scale and multiplied onto its parent's world matrix.

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
const int kTransforms = 10000;
// Every node has this many children, in breadth-first order: 10 000 nodes make eight levels.
const int kBranching = 4;

// The same tree is held twice: as linked engine Transforms and as parallel arrays. Index i means
// the same node in every vector, so both benchmarks work on identical input.
struct Hierarchy
{
    std::vector<Transform*> transforms;  // parents before children
    std::vector<int> parents;            // -1 for the root
    std::vector<Vector3f> positions;
    std::vector<Quaternionf> rotations;
    std::vector<Vector3f> scales;

    Hierarchy()
    {
        // The object system is brought up here, before the loop below produces its first
        // Transform.
        Thread::SetMainThreadID(Thread::GetCurrentThreadID());
        CreateObjectRegistries();
        CreateObjectEventPool();
        RegisterAllClasses();
        RegisterGameObjectClasses();
        InitializeEngineClasses();
        // The fixed seed repeats the same sequence of random numbers on each run.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (int i = 0; i < kTransforms; ++i)
        {
            Transform* transform =
                static_cast<Transform*>(ProduceObject(Transform::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            // Nodes 1 to 4 get parent 0, nodes 5 to 8 get parent 1, and the last, 9999, gets 2499.
            // A parent's index is below its child's, so transforms[parent] is already filled.
            const int parent = i == 0 ? -1 : (i - 1) / kBranching;
            if (parent >= 0)
            {
                // The link is made in both directions by hand: the child's parent, then the
                // parent's list of children.
                transform->SetParentInternal(transforms[static_cast<size_t>(parent)]);
                transforms[static_cast<size_t>(parent)]->AppendChildInternal(transform);
            }
            positions.emplace_back(unit(random), unit(random), unit(random));
            rotations.push_back(Normalize(Quaternionf(unit(random), unit(random), unit(random), unit(random))));
            // Scale compounds down the tree: over eight levels 1.01 grows only to about 1.08.
            scales.emplace_back(1.01f, 1.01f, 1.01f);
            transform->SetLocalPositionRotationScale(positions.back(), rotations.back(), scales.back());
            transforms.push_back(transform);
            parents.push_back(parent);
        }
    }
};

Hierarchy& TheHierarchy()
{
    // Built on the first call, which both benchmarks make before their timed loops, so setup is
    // not measured.
    static Hierarchy hierarchy;
    return hierarchy;
}

void BM_TransformMoveRootAndReadWorldPositions(benchmark::State& state)
{
    Hierarchy& hierarchy = TheHierarchy();
    Transform& root = *hierarchy.transforms.front();
    float offset = 0.0f;
    for (auto _ : state)
    {
        // A new root position each iteration means world matrices from the previous one are out of
        // date.
        offset += 1.0f;
        root.SetLocalPosition(Vector3f(offset, 0.0f, 0.0f));
        float sum = 0.0f;
        Matrix4x4f world;
        for (Transform* transform : hierarchy.transforms)
        {
            transform->CalculateTransformMatrix(world);
            sum += world[12];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kTransforms);
}
BENCHMARK(BM_TransformMoveRootAndReadWorldPositions);

void BM_TransformMoveRootAndReadWorldPositionsBaselinePlainLoop(benchmark::State& state)
{
    Hierarchy& hierarchy = TheHierarchy();
    // A copy, because the loop overwrites the root's entry and the shared hierarchy must keep its
    // values.
    std::vector<Vector3f> positions = hierarchy.positions;
    std::vector<Matrix4x4f> world(kTransforms);
    float offset = 0.0f;
    for (auto _ : state)
    {
        offset += 1.0f;
        positions[0] = Vector3f(offset, 0.0f, 0.0f);
        float sum = 0.0f;
        for (int i = 0; i < kTransforms; ++i)
        {
            Matrix4x4f local;
            local.SetTRS(positions[i], hierarchy.rotations[i], hierarchy.scales[i]);
            // One forward pass is enough: node 5 reads world[1], already computed in this same
            // iteration.
            const int parent = hierarchy.parents[static_cast<size_t>(i)];
            if (parent < 0)
                world[i] = local;
            else
                MultiplyMatrices3x4(world[static_cast<size_t>(parent)], local, world[i]);
            sum += world[i][12];
        }
        benchmark::DoNotOptimize(sum);
        // Makes the compiler treat the matrices written to world as observed, so those stores are
        // kept.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTransforms);
}
BENCHMARK(BM_TransformMoveRootAndReadWorldPositionsBaselinePlainLoop);
}  // namespace
