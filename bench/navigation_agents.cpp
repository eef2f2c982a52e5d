// The navigation manager's frame beyond the crowd step for 1000 agents (remaining distance, arrival,
// re-planning check, transform sync with the heading turn and the change notification), against a plain
// loop in the same run that reads the same crowd members and writes the same transforms with the same
// notification. The manager should cost at most 1.5x the plain loop.

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Navigation/Core/AgentCrowd.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshLayers.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/ManagerPlaceholders.h"
#include "Runtime/Player/PlayerManagerClasses.h"
#include "Runtime/Player/TagManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "tools/navtiles/NavTileBuilder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
const int kAgents = 1000;
const float kFrame = 1.0f / 60.0f;

struct AgentScene
{
    std::vector<NavMeshAgent*> agents;

    AgentScene()
    {
        Thread::SetMainThreadID(Thread::GetCurrentThreadID());
        CreateObjectRegistries();
        CreateObjectEventPool();
        CreateFieldRenameRegistry();
        RegisterAllClasses();
        RegisterGameObjectClasses();
        RegisterPlayerManagerClasses();
        RegisterNavigationClasses();
        InitializeEngineClasses();
        RegisterMissingManagerClasses();
        CreateMessageHandler();
        CallClassInitializeHooks();
        BuildMessageHandlerTables();
        InitializeManagerContext();
        CreateTagAndLayerTables();

        // An 8 x 8 grid of tiles of 8 x 8 unit quads: a 64 x 64 field.
        navtiles::GridLayout grid;
        grid.cellsPerTile = 8;
        auto* asset = static_cast<NavMesh*>(ProduceObject(NavMesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        asset->GetMeshDataArray() = navtiles::buildGridMeshSet(grid, 8, 8);
        auto* settings = static_cast<NavMeshSettings*>(ProduceObject(NavMeshSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        settings->SetNavMesh(asset);
        settings->PostLoad(0);
        NavMeshManager& manager = *GetNavMeshManager();
        manager.GetCrowd()->setJobScheduler(nullptr);

        std::mt19937 random(7);
        std::uniform_real_distribution<float> coordinate(0.5f, 63.5f);
        for (int i = 0; i < kAgents; ++i)
        {
            GameObject* gameObject = CreateGameObjectWithFlags("Farmhand", true, 0, {"Transform"});
            gameObject->GetTransform()->SetPosition(Vector3f(coordinate(random), 0, coordinate(random)));
            std::string error;
            auto* agent = static_cast<NavMeshAgent*>(AddComponent(*gameObject, NavMeshAgent::kClassID, error));
            agent->SetDestination(Vector3f(coordinate(random), 0, coordinate(random)));
            agents.push_back(agent);
        }
        // A few steps so that the members move and have corners.
        for (int step = 0; step < 5; ++step)
            manager.Step(kFrame);
    }
};

AgentScene& TheScene()
{
    static AgentScene scene;
    return scene;
}

void BM_NavigationManagerAgentsFrame(benchmark::State& state)
{
    AgentScene& scene = TheScene();
    NavMeshManager& manager = *GetNavMeshManager();
    for (auto _ : state)
    {
        manager.UpdateAgentsAfterCrowd(kFrame);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(scene.agents.size()));
    int placed = 0;
    for (NavMeshAgent* agent : scene.agents)
        placed += agent->IsInCrowd() ? 1 : 0;
    state.counters["placed"] = placed;
}
BENCHMARK(BM_NavigationManagerAgentsFrame)->Unit(benchmark::kMicrosecond);

// Reads each member's remaining distance, position and velocity and writes its transform: position,
// a rotation from the velocity's direction, and the change notification.
void BM_NavigationManagerAgentsBaseline(benchmark::State& state)
{
    AgentScene& scene = TheScene();
    dtAgentCrowd& crowd = *GetNavMeshManager()->GetCrowd();
    std::vector<Transform*> transforms;
    std::vector<int> handles;
    for (NavMeshAgent* agent : scene.agents)
    {
        transforms.push_back(agent->GetGameObjectPtr()->GetTransform());
        handles.push_back(agent->GetCrowdHandle());
    }
    std::vector<float> headings(transforms.size(), 0.0f);
    float arrivedCount = 0.0f;
    for (auto _ : state)
    {
        for (size_t i = 0; i < handles.size(); ++i)
        {
            if (handles[i] < 0)
                continue;
            const float remaining = crowd.remainingDistance(handles[i]);
            arrivedCount += remaining < 0.1f ? 1.0f : 0.0f;
        }
        for (size_t i = 0; i < handles.size(); ++i)
        {
            if (handles[i] < 0)
                continue;
            const dtCrowdMember& member = crowd.memberAt(handles[i]);
            Transform& transform = *transforms[i];
            transform.SetPositionWithoutNotification(member.position);
            const Vector3f& v = member.velocity;
            if (v.x * v.x + v.z * v.z > 0.001f)
                headings[i] = std::atan2(v.x, v.z);
            transform.SetRotationWithoutNotification(Quaternionf(0.0f, std::sin(headings[i] * 0.5f), 0.0f, std::cos(headings[i] * 0.5f)));
            transform.SendTransformChanged(3);
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(arrivedCount);
    state.SetItemsProcessed(state.iterations() * int64_t(handles.size()));
}
BENCHMARK(BM_NavigationManagerAgentsBaseline)->Unit(benchmark::kMicrosecond);
}  // namespace
