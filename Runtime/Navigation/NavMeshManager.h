#pragma once

// The single navigation manager: owns the crowd that moves agents over the scene's loaded navigation
// mesh and runs the navigation step of every frame. Exists from the engine's class initialisation to
// its clean-up; main thread only.

#include "Runtime/Navigation/Core/NavContext.h"

#include <vector>

class dtAgentCrowd;
class dtHeightQuery;
class dtNavMesh;
class dtNavMeshQuery;
class NavMeshAgent;
class OffMeshLink;
class NavMeshObstacle;
class NavMeshCarving;

// The context handed to every crowd update; it records nothing.
class CrowdProfiler : public dtContext
{
};

class NavMeshManager
{
public:
    static constexpr int kInitialMemberCapacity = 4;
    static constexpr int kPathIterationsPerUpdate = 100;
    // The crowd's largest agent radius, in walkable radii of the mesh's first tile.
    static constexpr float kMaxRadiusScale = 10.0f;

    NavMeshManager() = default;
    virtual ~NavMeshManager();
    NavMeshManager(const NavMeshManager&) = delete;
    NavMeshManager& operator=(const NavMeshManager&) = delete;

    // Creates the manager and installs its frame step on the player loop; Destroy undoes both.
    static void Create();
    static void Destroy();

    // The frame step: carving, the off-mesh links' upkeep (agents on a link keep it across both), the crowd simulation over the time manager's delta time, then every agent's
    // arrival and re-planning, then every agent's transform (nothing without a crowd; no simulation when
    // no time passed).
    virtual void Update();
    // The same with a given delta time.
    void Step(float dt);
    // The agents' part of the step after the crowd's: arrival and re-planning, then the transforms.
    void UpdateAgentsAfterCrowd(float dt);

    // Attaches the crowd (made on first use) to the mesh; a null mesh, one without tiles or one the crowd
    // refuses unloads instead.
    void LoadNavMesh(const dtNavMesh* mesh, const dtHeightQuery* heightQuery);
    void UnloadNavMesh();
    // Told by an asset before its mesh is freed: unloads when the crowd runs on it.
    void NavMeshGoingAway(const dtNavMesh* mesh);

    // The enabled agents, in no fixed order; each keeps its index (-1 when not listed).
    void RegisterAgent(NavMeshAgent& agent);
    void UnregisterAgent(NavMeshAgent& agent);
    const std::vector<NavMeshAgent*>& GetAgents() const { return m_Agents; }
    // The enabled obstacles, likewise.
    void RegisterObstacle(NavMeshObstacle& obstacle);
    void UnregisterObstacle(NavMeshObstacle& obstacle);
    const std::vector<NavMeshObstacle*>& GetObstacles() const { return m_Obstacles; }
    // The links that may own runtime connections, likewise.
    void RegisterOffMeshLink(OffMeshLink& link);
    void UnregisterOffMeshLink(OffMeshLink& link);
    const std::vector<OffMeshLink*>& GetOffMeshLinks() const { return m_Links; }

    dtAgentCrowd* GetCrowd() const { return m_Crowd; }
    // The carving obstacles' state, from the first mesh load on.
    NavMeshCarving* GetCarving() const { return m_Carving; }
    dtNavMeshQuery* GetCrowdQuery() const;
    const dtNavMesh* GetCrowdNavMesh() const;

private:
    std::vector<NavMeshAgent*> m_Agents;
    std::vector<NavMeshObstacle*> m_Obstacles;
    std::vector<OffMeshLink*> m_Links;
    NavMeshCarving* m_Carving = nullptr;
    dtAgentCrowd* m_Crowd = nullptr;
    CrowdProfiler m_Profiler;
};

// The manager, or null before creation and after destruction.
NavMeshManager* GetNavMeshManager();
