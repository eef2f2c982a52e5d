#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/StlLabelAllocator.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/Core/PathCorridor.h"
#include "Runtime/Navigation/Core/PathRequestQueue.h"
#include "Runtime/Navigation/Core/VelocitySampler.h"

class dtContext;
class dtNavMesh;
class JobScheduler;

enum dtCrowdUpdateFlags
{
    DT_CROWD_OBSTACLE_AVOIDANCE = 1,
    DT_CROWD_AUTO_TRAVERSE = 2,
    DT_CROWD_AUTO_BRAKE = 4
};

enum dtCrowdMoveState : uint8_t
{
    DT_CROWD_IDLE = 0,
    DT_CROWD_MOVING = 1,
    DT_CROWD_TRAVERSING = 2,
    DT_CROWD_WAITING = 3
};

struct dtCrowdMemberParams
{
    float radius = 0.5f;
    float height = 2.0f;
    float maxAcceleration = 8.0f;
    float maxSpeed = 3.5f;
    int32_t priority = 49;  // neighbours with a smaller value are ignored
    uint8_t updateFlags = DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_AUTO_TRAVERSE | DT_CROWD_AUTO_BRAKE;
    uint8_t avoidanceSet = 0;
    uint8_t reserved[2] = {0, 0};
    uint32_t walkableMask = 0xffffffffu;
};

struct dtCrowdNeighbour
{
    int32_t id;  // below the active member count: an active member; above: active obstacle id - member count
    float key;   // approach-time estimate, ascending
};

struct dtCrowdMember
{
    static constexpr int kMaxNeighbours = 8;
    static constexpr int kMaxCorners = 4;

    dtPolyCorridor corridor;
    dtNearbyWalls walls;
    float radius, height, maxAcceleration, maxSpeed;
    int32_t priority;
    uint8_t updateFlags;
    uint8_t avoidanceSet;
    uint8_t reserved[2];
    uint32_t walkableMask;
    dtCrowdNeighbour neighbours[kMaxNeighbours];
    int32_t neighbourCount;  // for a free member: the next free member
    dtPolyHandle cornerHandles[kMaxCorners];
    Vector3f cornerPoints[kMaxCorners];
    uint8_t cornerFlags[kMaxCorners];
    int32_t cornerCount;
    Vector3f position;
    Vector3f displacement;
    Vector3f desiredVelocity;
    Vector3f velocity;
    Vector3f newVelocity;
    Vector3f actualVelocity;  // the position before integration until the end of the frame
    float remainingDistance;  // -1: not yet known this frame
    float topologyTimer;
    float desiredSpeed;
    uint8_t moveState;
    uint8_t active;
    uint8_t stopped;
    uint8_t braking;
    uint8_t requestPending;
};

struct dtCrowdObstacle
{
    Vector3f position;
    Vector3f velocity;
    float radius;
    float height;
};

struct dtLinkTraversal
{
    Vector3f initialPosition;
    Vector3f start;
    Vector3f end;
    dtPolyHandle connection;  // 0 = none
    float elapsed;
    float length;  // x/z distance from start to end
};

// A member's move request: sent to the path request queue, then waiting for its result.
struct dtMoveOrder
{
    uint8_t state;  // 0 done/failed, 1 done, 2 to be sent, 3 waiting for the queue, 4 adjust only
    int32_t member;
    dtPolyHandle target;
    Vector3f targetPoint;
    uint32_t queueRequest;
    dtPolyHandle adjustHandle;
    Vector3f adjustPoint;
    dtPolyHandle requestPath[32];
    int32_t requestPathCount;
};

// Moves all agents over one navigation mesh each frame: path requests, steering along corridors,
// separation, avoidance, integration, collisions and off-mesh traversals. The per-member phases run
// as job groups on the job scheduler, split into slices of at least 50 members.
class dtAgentCrowd
{
public:
    static constexpr int kMaxJobs = 16;
    static constexpr int kAvoidanceSets = 5;

    dtAgentCrowd();
    ~dtAgentCrowd();
    dtAgentCrowd(const dtAgentCrowd&) = delete;
    dtAgentCrowd& operator=(const dtAgentCrowd&) = delete;

    void purge();
    bool init(int memberCapacity, int pathIterations);
    bool attachMesh(const dtNavMesh* mesh, float maxRadius);
    void setHeightQuery(const dtHeightQuery* heightQuery);
    // The scheduler the member phases run on; null runs every phase inline. Defaults to the engine's.
    void setJobScheduler(JobScheduler* scheduler) { m_Scheduler = scheduler; }

    void setAvoidanceParams(int index, const dtVelocitySamplingParams& params);
    const dtVelocitySamplingParams& avoidanceParams(int index) const { return m_AvoidanceParams[index]; }

    bool addMember(int* index, const Vector3f& position, const dtCrowdMemberParams& params);
    void removeMember(int* index);
    void updateMemberParams(int index, const dtCrowdMemberParams& params);
    dtCrowdMember& memberAt(int index) { return m_Members[index]; }
    const dtCrowdMember& memberAt(int index) const { return m_Members[index]; }
    dtQueryFilter& filterOf(int index) { return m_Filters[index]; }
    void setAreaCosts(int index, const float* costs, int count);
    void moveMemberTo(int index, const Vector3f& position);
    bool replaceMember(int index);
    void stopMember(int index) { m_Members[index].stopped = 1; }
    void resumeMember(int index) { m_Members[index].stopped = 0; }
    float remainingDistance(int index);
    int memberCapacity() const { return m_MemberCapacity; }

    bool orderMoveTo(int index, dtPolyHandle handle, const Vector3f& point);
    bool nudgeMoveTarget(int index, dtPolyHandle handle, const Vector3f& point);
    void clearMoveOrder(int index);

    dtLinkTraversal& traversalOf(int index) { return m_Traversals[index]; }
    void setTraversalConnection(int index, dtPolyHandle handle) { m_Traversals[index].connection = handle; }
    void finishTraversal(int index);
    bool isConnectionInUse(dtPolyHandle handle) const;
    void markConnectionInUse(dtPolyHandle handle);

    bool addObstacle(int* index);
    void removeObstacle(int* index);
    void setObstaclePosition(int index, const Vector3f& position) { m_Obstacles[index].position = position; }
    void setObstacleVelocity(int index, const Vector3f& velocity) { m_Obstacles[index].velocity = velocity; }
    void setObstacleShape(int index, float radius, float height);
    const dtCrowdObstacle& obstacleAt(int index) const { return m_Obstacles[index]; }

    // The frame step; returns the number of active members.
    int update(dtContext* context, float dt);

    const Vector3f& queryExtents() const { return m_QueryExtents; }
    dtNavMeshQuery* query() { return m_Query; }
    dtPathRequestQueue& requestQueue() { return m_Queue; }
    int jobCountOfLastUpdate() const { return m_LastJobCount; }
    // Jobs for a frame: 1 without workers or below 50 active members, else
    // min(active / 50, 4 x workers + 4, 16).
    static int jobCountFor(int activeMembers, int workers);

private:
    enum Phase
    {
        kPhaseNeighboursAndCorners,
        kPhaseSteering,
        kPhasePlanning,  // reads every member's position and velocity, so integration waits for it
        kPhaseIntegration,
        kPhaseCorridorMoves
    };

    struct JobSlice
    {
        dtAgentCrowd* crowd;
        int begin;
        int end;
        int queryIndex;
        Phase phase;
    };

    template<class T>
    using Array = std::vector<T, StlLabelAllocator<T, kMemNavigation>>;

    static void* runSliceJob(void* slice);
    void runSlice(const JobSlice& slice);
    void runPhase(Phase phase, int jobCount);
    void growMembers(int newCapacity);
    void growObstacles(int newCapacity);
    void rebuildGrid();
    void updateMoveOrders();
    void updateTopology(float dt);
    void fillGrid();
    void collectNeighbours(int activeIndex);
    void refreshWalls(dtCrowdMember& member, dtNavMeshQuery& query, const dtQueryFilter& filter);
    void updateCornersAndShortcuts(dtCrowdMember& member, dtNavMeshQuery& query, const dtQueryFilter& filter);
    void checkPath(dtCrowdMember& member, dtNavMeshQuery& query, const dtQueryFilter& filter);
    void triggerConnections();
    void steer(int activeIndex);
    void planVelocity(int activeIndex);
    void integrate(dtCrowdMember& member);
    void resolveCollisions();
    void advanceTraversals();
    void moveCorridor(int activeIndex, dtNavMeshQuery& query);
    dtMoveOrder* findOrder(int member);
    dtMoveOrder* appendOrder(int member);
    bool neighbourIsMember(const dtCrowdNeighbour& n) const { return n.id < int(m_ActiveMembers.size()); }
    const Vector3f& neighbourPosition(const dtCrowdNeighbour& n) const;

    int32_t m_MemberCapacity;
    int32_t m_FreeHead;
    int32_t m_PathIterations;
    Array<dtCrowdMember> m_Members;
    Array<dtLinkTraversal> m_Traversals;
    Array<dtQueryFilter> m_Filters;
    dtPathRequestQueue m_Queue;
    dtVelocitySamplingParams m_AvoidanceParams[kAvoidanceSets];
    dtCellHashGrid m_Grid;
    Array<dtPolyHandle> m_PathBuffer;
    Array<dtPolyHandle> m_ConnectionsInUse;
    Array<int> m_ActiveMembers;
    Array<int> m_ActiveObstacles;
    int32_t m_ObstacleCapacity;
    int32_t m_ObstacleCount;
    Array<uint8_t> m_ObstacleUsed;
    Array<dtCrowdObstacle> m_Obstacles;
    uint8_t m_Debug;
    Array<dtPathSearchSnapshot*> m_Snapshots;
    Vector3f m_QueryExtents;
    Array<dtMoveOrder> m_Orders;
    dtNavMeshQuery* m_Query;
    const dtNavMesh* m_Mesh;
    dtNavMeshQuery* m_JobQueries[kMaxJobs];
    JobSlice m_JobSlices[kMaxJobs];
    float m_Dt;
    int m_LastJobCount;
    JobScheduler* m_Scheduler;
};
