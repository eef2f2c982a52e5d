/*
 * Owns the crowd simulation and the carving state, and keeps the lists of agents, obstacles and
 * off-mesh links that depend on the loaded mesh. Loading a mesh builds or reuses the crowd and
 * then places the listed components on it; unloading takes them off before the crowd is freed. The
 * player loop's hook drives the frame: carve, renew the links' connections, give agents in
 * mid-traversal their connection back, then simulate and write the transforms. Components hold
 * their own list index, so the lists and those indices must change together.
 */
#include "Runtime/Navigation/NavMeshManager.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Navigation/Core/AgentCrowd.h"
#include "Runtime/Navigation/Core/NavMesh.h"
#include "Runtime/Navigation/Core/NavMeshCarving.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Time/TimeManager.h"

#include <cstdint>
#include <new>

namespace
{
// Null before Create and after Destroy; both hooks below test it before they forward a call.
NavMeshManager* gNavMeshManager = nullptr;

void NavMeshManagerFrameHook()
{
    if (gNavMeshManager != nullptr)
        gNavMeshManager->Update();
}

void NavMeshManagerMeshGoingAway(const dtNavMesh* mesh)
{
    if (gNavMeshManager != nullptr)
        gNavMeshManager->NavMeshGoingAway(mesh);
}

// Sample divisions, rings and refinement depth of avoidance sets 1 to 4; the rest is copied from set 0.
constexpr struct
{
    uint8_t divisions, rings, depth;
} kAvoidanceQualities[4] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
}  // namespace

NavMeshManager* GetNavMeshManager()
{
    return gNavMeshManager;
}

// A second call leaves the existing manager in place. The hooks go in last, when there is an
// instance for them to reach.
void NavMeshManager::Create()
{
    if (gNavMeshManager != nullptr)
        return;
    void* memory = AllocateWithLabel(sizeof(NavMeshManager), alignof(NavMeshManager), kMemNavigation, 0, "", __LINE__);
    gNavMeshManager = new (memory) NavMeshManager();
    gPlayerLoopHooks.NavMeshUpdate.Install(&NavMeshManagerFrameHook);
    SetNavMeshReleaseCallback(&NavMeshManagerMeshGoingAway);
}

// The hooks are taken out and the global is cleared before the destructor runs, so nothing called
// during destruction can reach a half-destroyed manager.
void NavMeshManager::Destroy()
{
    if (gNavMeshManager == nullptr)
        return;
    gPlayerLoopHooks.NavMeshUpdate.Install(nullptr);
    SetNavMeshReleaseCallback(nullptr);
    NavMeshManager* manager = gNavMeshManager;
    gNavMeshManager = nullptr;
    manager->~NavMeshManager();
    FreeWithLabel(manager, kMemNavigation);
}

NavMeshManager::~NavMeshManager()
{
    // At shutdown: the crowd, the profiler and the carving state go; components still listed are not
    // told (they reach the manager only through GetNavMeshManager, null from here on).
    if (m_Crowd != nullptr)
    {
        m_Crowd->~dtAgentCrowd();
        FreeWithLabel(m_Crowd, kMemNavigation);
        m_Crowd = nullptr;
    }
    if (m_Carving != nullptr)
    {
        m_Carving->~NavMeshCarving();
        FreeWithLabel(m_Carving, kMemNavigation);
        m_Carving = nullptr;
    }
}

namespace
{
// Appends, or removes by moving the last element into the freed place; each element keeps its index.
template<class T>
void ListAppend(std::vector<T*>& list, T& item)
{
    // An index other than -1 means the item is already listed, so a repeated registration adds no
    // second entry.
    if (item.ManagerIndexSlot() != -1)
        return;
    item.ManagerIndexSlot() = int(list.size());
    list.push_back(&item);
}

// Constant time, but the order is not kept: removing A from [A, B, C] leaves [C, B] with C's index
// set to 0. An item that was never listed, or whose index points at another element, changes
// nothing.
template<class T>
void ListRemove(std::vector<T*>& list, T& item)
{
    const int index = item.ManagerIndexSlot();
    if (index < 0 || index >= int(list.size()) || list[size_t(index)] != &item)
        return;
    T* last = list.back();
    list[size_t(index)] = last;
    last->ManagerIndexSlot() = index;
    list.pop_back();
    // Must come after the moved element's index is written: when the item is itself the last
    // element, that write puts its old index back.
    item.ManagerIndexSlot() = -1;
}
}  // namespace

void NavMeshManager::RegisterObstacle(NavMeshObstacle& obstacle)
{
    ListAppend(m_Obstacles, obstacle);
}

void NavMeshManager::UnregisterObstacle(NavMeshObstacle& obstacle)
{
    ListRemove(m_Obstacles, obstacle);
}

void NavMeshManager::RegisterOffMeshLink(OffMeshLink& link)
{
    ListAppend(m_Links, link);
}

void NavMeshManager::UnregisterOffMeshLink(OffMeshLink& link)
{
    ListRemove(m_Links, link);
}

void NavMeshManager::RegisterAgent(NavMeshAgent& agent)
{
    if (agent.GetManagerIndex() != -1)
        return;
    agent.ManagerIndexSlot() = int(m_Agents.size());
    m_Agents.push_back(&agent);
}

// The same move of the last element as in ListRemove, so an agent's place in the list can change
// when another one leaves.
void NavMeshManager::UnregisterAgent(NavMeshAgent& agent)
{
    const int index = agent.GetManagerIndex();
    if (index < 0 || index >= int(m_Agents.size()) || m_Agents[size_t(index)] != &agent)
        return;
    NavMeshAgent* last = m_Agents.back();
    m_Agents[size_t(index)] = last;
    last->ManagerIndexSlot() = index;
    m_Agents.pop_back();
    agent.ManagerIndexSlot() = -1;
}

dtNavMeshQuery* NavMeshManager::GetCrowdQuery() const
{
    return m_Crowd != nullptr ? m_Crowd->query() : nullptr;
}

// Null without a crowd, and also while the crowd has no query.
const dtNavMesh* NavMeshManager::GetCrowdNavMesh() const
{
    const dtNavMeshQuery* query = GetCrowdQuery();
    return query != nullptr ? query->mesh() : nullptr;
}

// May be called again with another mesh: an existing crowd is kept and attached to the new one.
// Each failure on the way ends in UnloadNavMesh, so a crowd that could not be initialised or
// attached does not stay behind. The carving state is made first and outlives even a load that
// fails.
void NavMeshManager::LoadNavMesh(const dtNavMesh* mesh, const dtHeightQuery* heightQuery)
{
    if (m_Carving == nullptr)
    {
        void* memory = AllocateWithLabel(sizeof(NavMeshCarving), alignof(NavMeshCarving), kMemNavigation, 0, "", __LINE__);
        m_Carving = new (memory) NavMeshCarving();
    }
    // Slot 0 must hold a tile, because its walkable radius sets the radius limit the crowd is
    // attached with below.
    if (mesh == nullptr || mesh->attachedTileCount() == 0 || mesh->slotCount() <= 0 || mesh->tileBySlot(0)->header == nullptr)
    {
        UnloadNavMesh();
        return;
    }
    if (m_Crowd == nullptr)
    {
        void* memory = AllocateWithLabel(sizeof(dtAgentCrowd), alignof(dtAgentCrowd), kMemNavigation, kAllocateMayFail, "", __LINE__);
        if (memory == nullptr)
        {
            UnloadNavMesh();
            return;
        }
        m_Crowd = new (memory) dtAgentCrowd();
        if (!m_Crowd->init(kInitialMemberCapacity, kPathIterationsPerUpdate))
        {
            UnloadNavMesh();
            return;
        }
    }
    if (!m_Crowd->attachMesh(mesh, mesh->tileBySlot(0)->header->walkableRadius * kMaxRadiusScale))
    {
        UnloadNavMesh();
        return;
    }
    m_Crowd->setHeightQuery(heightQuery);
    // Set 0 is the template and stays as it is; set 1 takes the first row of the table (5, 2, 1)
    // and set 4 the last (7, 3, 3). The table has four rows, so more sets than five would read
    // past it.
    for (int set = 1; set < dtAgentCrowd::kAvoidanceSets; ++set)
    {
        dtVelocitySamplingParams params = m_Crowd->avoidanceParams(0);
        params.sampleDivisions = kAvoidanceQualities[set - 1].divisions;
        params.sampleRings = kAvoidanceQualities[set - 1].rings;
        params.refinementDepth = kAvoidanceQualities[set - 1].depth;
        m_Crowd->setAvoidanceParams(set, params);
    }
    for (size_t i = 0; i < m_Agents.size(); ++i)
        m_Agents[i]->ReplaceOnMesh();
    for (NavMeshObstacle* obstacle : m_Obstacles)
    {
        // An obstacle listed before the first load enters the carving now (it found no carving state).
        obstacle->UpdateCarveState();
        // A carving obstacle is left out of the crowd, since it acts through the holes it cuts in
        // the mesh.
        if (!obstacle->m_Carve)
            obstacle->AddToCrowd();
        // Asked for even if the obstacle has not moved, because the newly loaded mesh does not
        // have its cut yet.
        obstacle->ForceCarveUpdate();
    }
    for (OffMeshLink* link : m_Links)
        link->OnNavMeshChanged();
}

// Members leave while the crowd still exists, as it is freed at the end. The components are told
// even when there is no crowd, which happens after a load that failed early. They stay listed, so
// the next load picks them up again.
void NavMeshManager::UnloadNavMesh()
{
    for (NavMeshAgent* agent : m_Agents)
        agent->RemoveCrowdAgent();
    for (NavMeshObstacle* obstacle : m_Obstacles)
        obstacle->RemoveFromCrowd();
    for (OffMeshLink* link : m_Links)
        link->OnNavMeshCleared();
    if (m_Crowd == nullptr)
        return;
    m_Crowd->purge();
    m_Crowd->~dtAgentCrowd();
    FreeWithLabel(m_Crowd, kMemNavigation);
    m_Crowd = nullptr;
}

// The release of a mesh the crowd does not stand on changes nothing.
void NavMeshManager::NavMeshGoingAway(const dtNavMesh* mesh)
{
    if (m_Crowd != nullptr && GetCrowdNavMesh() == mesh)
        UnloadNavMesh();
}

void NavMeshManager::Update()
{
    TimeManager* time = GetTimeManager();
    // Without a time manager the step is zero: carving and links are still brought up to date, but
    // nothing moves.
    Step(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

namespace
{
// An agent on an off-mesh connection while carving may rebuild the connection's tile: the connection is
// found again afterwards by its link (user ID) or by its place among its tile's baked connections.
struct TraversalRecord
{
    size_t agent;
    int slot;
    // Place among the tile's baked connections, or -1 when the connection belongs to a link and
    // userId identifies it.
    int bakedIndex;
    uint32_t userId;
};
}  // namespace

// The order matters: traversals are recorded while the old handles can still be decoded, then
// tiles are carved, links renew their connections, and only then can the records be turned into
// new handles.
void NavMeshManager::Step(float dt)
{
    if (m_Crowd == nullptr || m_Crowd->query() == nullptr)
        return;

    std::vector<TraversalRecord> traversals;
    if (const dtNavMesh* mesh = GetCrowdNavMesh())
        for (size_t i = 0; i < m_Agents.size(); ++i)
        {
            if (!m_Agents[i]->IsInCrowd())
                continue;
            const dtPolyHandle connection = m_Agents[i]->GetCurrentOffMeshConnection();
            if (connection == 0)
                continue;
            // Of the decoded parts only the slot is kept, because carving reloads a tile into the
            // same slot.
            uint32_t salt = 0, slot = 0, polygon = 0;
            mesh->decodeHandle(connection, salt, slot, polygon);
            const int baked = mesh->bakedConnectionIndex(connection);
            uint32_t userId = 0;
            if (baked >= 0)
                traversals.push_back({i, int(slot), baked, 0});
            else if (NavStatusSucceeded(mesh->connectionUserId(connection, userId)) && userId != 0)
                traversals.push_back({i, int(slot), -1, userId});
        }

    if (m_Carving != nullptr && m_Carving->Update())
    {
        NavMeshSettings* settings = GetNavMeshSettings();
        // Connections made at run time are dropped before the links are told, so that the links
        // make theirs anew on the rebuilt tiles.
        if (dtNavMesh* mesh = settings != nullptr ? settings->GetRuntimeNavMesh() : nullptr)
            mesh->clearRuntimeConnections();
        for (OffMeshLink* link : m_Links)
            link->OnNavMeshChanged();
        // All agents are placed again, not just those near a rebuilt tile.
        for (size_t i = 0; i < m_Agents.size(); ++i)
            m_Agents[i]->ReplaceOnMesh();
    }

    // In list order, so connections are made in the order the links were listed; by index, since the
    // list is read again after each link's update.
    for (size_t i = 0; i < m_Links.size(); ++i)
    {
        if (IsPlayMode())
            m_Links[i]->UpdatePerFrame();
        else
            m_Links[i]->UpdateRuntimeConnection();
    }

    for (const TraversalRecord& record : traversals)
    {
        // Placing the agents again may have left this one outside the crowd; it then has no
        // traversal to resume.
        if (record.agent >= m_Agents.size() || !m_Agents[record.agent]->IsInCrowd())
            continue;
        dtPolyHandle handle = 0;
        if (record.bakedIndex < 0)
        {
            // The user ID is looked up as the link's instance ID. The class is checked before the
            // cast, since the lookup may give nothing or an object of another class.
            Object* object = FindObjectInRegistry(int(record.userId));
            if (object != nullptr && IsDerivedFromClassID(object->GetClassID(), OffMeshLink::kClassID))
                handle = static_cast<OffMeshLink*>(object)->GetRuntimeConnection();
        }
        else if (const dtNavMesh* mesh = GetCrowdNavMesh(); mesh != nullptr && record.slot < mesh->slotCount())
        {
            const dtMeshTile* tile = mesh->tileBySlot(record.slot);
            // The handle is built from the tile's present base, so it fits the rebuilt tile. With
            // a connection base of 40, baked connection 2 is polygon 42.
            if (tile->header != nullptr && record.bakedIndex < tile->header->connectionCount)
                handle = mesh->baseHandleOfTile(tile) | uint32_t(tile->header->connectionBase + record.bakedIndex);
        }
        // A connection that was not found again leaves the agent as the placing left it.
        if (handle != 0)
            m_Agents[record.agent]->SetCurrentOffMeshConnection(handle);
    }

    // With no time passed the mesh and the connections are current, but the crowd and the
    // transforms stay untouched.
    if (dt == 0.0f)
        return;
    m_Crowd->update(&m_Profiler, dt);
    UpdateAgentsAfterCrowd(dt);
}

// Two passes, so that every agent has taken in the crowd's result before the first transform is
// written.
void NavMeshManager::UpdateAgentsAfterCrowd(float dt)
{
    for (size_t i = 0; i < m_Agents.size(); ++i)
        m_Agents[i]->AfterCrowdUpdate();
    for (size_t i = 0; i < m_Agents.size(); ++i)
        m_Agents[i]->SyncTransform(dt);
}
