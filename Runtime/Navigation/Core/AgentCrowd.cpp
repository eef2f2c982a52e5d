/*
 * Steers a crowd of members over a navigation mesh, one frame per update call. A move order
 * becomes a path through the search queue, the path fills the member's corridor, and the corridor
 * yields the corners that steering, avoidance, integration and collision handling turn into a new
 * position. Phases over slices of the active members may run as jobs; work on shared state such as
 * orders, the grid and the connections in use stays between them on the calling thread. Call init,
 * then attachMesh, before adding members, because placing one needs a query.
 */
#include "Runtime/Navigation/Core/AgentCrowd.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/Threads/JobScheduler.h"
#include "Runtime/Navigation/Core/NavContext.h"
#include "Runtime/Navigation/Core/NavGeometry.h"
#include "Runtime/Navigation/Core/NavMesh.h"

namespace
{
// updateMoveOrders joins a corridor prefix and a search result in a buffer of this size, so a
// joined path is cut at 256 polygons.
const int kPathBufferSize = 256;
const int kCorridorCapacity = 256;
const int kMinMembersPerJob = 50;
// Caps the grid ids collectNeighbours examines for one member; of those it keeps at most
// kMaxNeighbours.
const int kMaxGridCandidates = 64;
const float kInfinity = std::numeric_limits<float>::infinity();

float length2D(const Vector3f& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

Vector3f flatten(const Vector3f& v) { return Vector3f(v.x, 0, v.z); }

// Moves v toward target by at most maxStep (3D); reaches target when within the step.
Vector3f approach(const Vector3f& v, const Vector3f& target, float maxStep)
{
    // From (0, 0, 0) toward (4, 0, 3) with a step of 2, the length is 5, the scale 0.4 and the
    // result (1.6, 0, 1.2). A zero delta returns early for any step of 0 or more, so the division
    // never sees a zero length.
    const Vector3f delta = target - v;
    const float length = Magnitude(delta);
    if (length <= maxStep)
        return target;
    return v + delta * (maxStep / length);
}

// The way left: through all corners when the last one is the goal, straight to the target when the
// corridor is a single polygon, else unknown (+infinity).
float distanceAlongCorners(const Vector3f& position, const dtPolyCorridor& corridor, const Vector3f* points, const uint8_t* flags, int count)
{
    if (count == 0)
        return corridor.pathCount() == 1 ? Magnitude(corridor.target() - position) : kInfinity;
    // Without the end flag the corners stop short of the goal, and their sum would understate the
    // way left.
    if (!(flags[count - 1] & DT_STRAIGHTPATH_END))
        return kInfinity;
    float sum = Magnitude(points[0] - position);
    for (int i = 1; i < count; ++i)
        sum += Magnitude(points[i] - points[i - 1]);
    return sum;
}

// Clears a slot but leaves its corridor to the caller. A remainingDistance of -1 means not known
// yet, which makes remainingDistance() work it out on demand.
void resetMember(dtCrowdMember& m)
{
    m.walls.reset();
    m.radius = m.height = m.maxAcceleration = m.maxSpeed = 0;
    m.priority = 0;
    m.updateFlags = m.avoidanceSet = 0;
    m.walkableMask = 0;
    m.neighbourCount = 0;
    m.cornerCount = 0;
    m.position = m.displacement = m.desiredVelocity = m.velocity = m.newVelocity = m.actualVelocity = Vector3f();
    m.remainingDistance = -1;
    m.topologyTimer = 0;
    m.desiredSpeed = 0;
    m.moveState = DT_CROWD_IDLE;
    m.active = m.stopped = m.braking = m.requestPending = 0;
}
}  // namespace

// Jobs are limited by the work, the workers and kMaxJobs, which also sizes the array in runPhase.
// With 120 members and 3 workers the limits are 120 / 50 = 2 and 4 * 3 + 4 = 16, so at most 2 jobs
// run; 49 members stay in one slice on the calling thread.
int dtAgentCrowd::jobCountFor(int activeMembers, int workers)
{
    if (workers <= 0 || activeMembers < kMinMembersPerJob)
        return 1;
    return std::max(1, std::min({activeMembers / kMinMembersPerJob, 4 * workers + 4, kMaxJobs}));
}

dtAgentCrowd::dtAgentCrowd()
    : m_MemberCapacity(0), m_FreeHead(0), m_PathIterations(0), m_ObstacleCapacity(0), m_ObstacleCount(0), m_Debug(0), m_Query(nullptr),
      m_Mesh(nullptr), m_JobQueries(), m_JobSlices(), m_Dt(0), m_LastJobCount(0), m_Scheduler(GetJobScheduler())
{
}

dtAgentCrowd::~dtAgentCrowd() { purge(); }

// Returns the crowd to its empty state. Both the destructor and init call it, so pointers go back
// to null and capacities to 0, leaving nothing that a second call would free again.
void dtAgentCrowd::purge()
{
    for (dtCrowdMember& m : m_Members)
        m.corridor.release();
    m_Members.clear();
    m_Traversals.clear();
    m_Filters.clear();
    m_Orders.clear();
    m_Obstacles.clear();
    m_ObstacleUsed.clear();
    m_ActiveMembers.clear();
    m_ActiveObstacles.clear();
    m_ConnectionsInUse.clear();
    m_PathBuffer.clear();
    m_Grid.release();
    for (dtPathSearchSnapshot*& s : m_Snapshots)
        dtDestroyPathSearchSnapshot(s);
    m_Snapshots.clear();
    m_Queue.release();
    dtDestroyNavMeshQuery(m_Query);
    m_Query = nullptr;
    for (dtNavMeshQuery*& q : m_JobQueries)
    {
        dtDestroyNavMeshQuery(q);
        q = nullptr;
    }
    m_MemberCapacity = m_ObstacleCapacity = m_ObstacleCount = 0;
    m_FreeHead = 0;
    m_Mesh = nullptr;
}

// Does not attach a mesh: until attachMesh succeeds m_Query is null, addMember fails and update
// returns 0. A memberCapacity of 0 is allowed, because members and obstacles grow on demand.
bool dtAgentCrowd::init(int memberCapacity, int pathIterations)
{
    purge();
    m_PathIterations = pathIterations;
    for (dtVelocitySamplingParams& p : m_AvoidanceParams)
        p = dtVelocitySamplingParams();
    if (memberCapacity > 0)
    {
        growMembers(memberCapacity);
        growObstacles(memberCapacity);
    }
    m_PathBuffer.assign(kPathBufferSize, 0);
    return true;
}

// Can be called again for another mesh; the queries are then rebuilt. When it returns false the
// remaining steps have not run, so the corridors and search extents may still be those from
// before.
bool dtAgentCrowd::attachMesh(const dtNavMesh* mesh, float maxRadius)
{
    m_Mesh = mesh;
    if (!m_Queue.init(kPathBufferSize, 4096, mesh))
        return false;
    dtDestroyNavMeshQuery(m_Query);
    m_Query = dtCreateNavMeshQuery(mesh, 512);
    if (m_Query == nullptr)
        return false;
    // One query per possible job, so that slices running at the same time do not share one. They
    // are created with 0 where m_Query gets 512; the search in updateTopology goes through m_Query
    // on the calling thread, not through these.
    for (dtNavMeshQuery*& q : m_JobQueries)
    {
        dtDestroyNavMeshQuery(q);
        q = dtCreateNavMeshQuery(mesh, 0);
        if (q == nullptr)
            return false;
    }
    // addMember and replaceMember look for a polygon within these extents. A maxRadius of 0.5
    // gives (1, 0.75, 1).
    m_QueryExtents = Vector3f(2 * maxRadius, 1.5f * maxRadius, 2 * maxRadius);
    for (dtCrowdMember& m : m_Members)
        m.corridor.init(mesh, kCorridorCapacity);
    return true;
}

// Sets the height source on the queries that exist now. attachMesh creates new ones, so this has
// to be called again after it.
void dtAgentCrowd::setHeightQuery(const dtHeightQuery* heightQuery)
{
    if (m_Query)
        m_Query->setHeightQuery(heightQuery);
    for (dtNavMeshQuery* q : m_JobQueries)
        if (q)
            q->setHeightQuery(heightQuery);
    if (m_Queue.query())
        m_Queue.query()->setHeightQuery(heightQuery);
}

void dtAgentCrowd::setAvoidanceParams(int index, const dtVelocitySamplingParams& params)
{
    if (index >= 0 && index < kAvoidanceSets)
        m_AvoidanceParams[index] = params;
}

void dtAgentCrowd::growMembers(int newCapacity)
{
    // Only called when no member is free: the new members become the whole free list.
    const int oldCapacity = m_MemberCapacity;
    // Resizing can move the members, so references and pointers to them taken earlier must not be
    // used after this.
    m_Members.resize(size_t(newCapacity));
    m_Traversals.resize(size_t(newCapacity));
    m_Filters.resize(size_t(newCapacity));
    // appendOrder refuses to go past the member capacity, so with this reserve its push_back does
    // not reallocate and order pointers stay usable while orders are added.
    m_Orders.reserve(size_t(newCapacity));
    m_Snapshots.resize(size_t(newCapacity), nullptr);
    for (int i = oldCapacity; i < newCapacity; ++i)
    {
        dtCrowdMember& m = m_Members[i];
        resetMember(m);
        if (m_Mesh)
            m.corridor.init(m_Mesh, kCorridorCapacity);
        // The last link equals the new capacity, which marks the end of the list. With capacity 4
        // the links run 0, 1, 2, 3, 4; a head of 4 is not below the capacity, so the next
        // addMember grows the crowd, and the first new slot is again 4.
        m.neighbourCount = i + 1;  // free-list link
        m_Traversals[i] = dtLinkTraversal();
        m_Filters[i] = dtQueryFilter();
    }
    m_FreeHead = oldCapacity;
    m_MemberCapacity = newCapacity;
    rebuildGrid();
}

void dtAgentCrowd::growObstacles(int newCapacity)
{
    m_Obstacles.resize(size_t(newCapacity), dtCrowdObstacle());
    m_ObstacleUsed.resize(size_t(newCapacity), 0);
    m_ObstacleCapacity = newCapacity;
    rebuildGrid();
}

void dtAgentCrowd::rebuildGrid()
{
    // The factor 4 goes with the cell size chosen in fillGrid: a box no wider than a cell overlaps
    // at most two cells along each axis, thus up to four.
    m_Grid.init((m_MemberCapacity + m_ObstacleCapacity) * 4);  // keeps the old grid when this fails
}

// Takes the head of the free list and places the member on the nearest walkable polygon, not at
// the exact position asked for. On failure the slot goes back to the head of the list and *index
// is left as it was.
bool dtAgentCrowd::addMember(int* index, const Vector3f& position, const dtCrowdMemberParams& params)
{
    if (m_FreeHead >= m_MemberCapacity)
        growMembers(m_MemberCapacity == 0 ? 1 : m_MemberCapacity * 2);
    const int i = m_FreeHead;
    dtCrowdMember& m = m_Members[i];
    // neighbourCount is the free-list link while the slot is unused, so it must be read before the
    // member is set up.
    m_FreeHead = m.neighbourCount;

    dtQueryFilter filter;
    filter.includeMask = params.walkableMask;
    dtPolyHandle nearest = 0;
    Vector3f nearestPoint;
    if (m_Query)
        m_Query->findNearestPoly(position, m_QueryExtents, filter, &nearest, &nearestPoint);
    // removeMember releases the corridor, so a reused slot has capacity 0 and needs its path
    // allocated again. Without a query nearest stays 0 and this fails before the mesh is used.
    if (nearest == 0 || (m.corridor.capacity() == 0 && !m.corridor.init(m_Mesh, kCorridorCapacity)))
    {
        m.neighbourCount = m_FreeHead;
        m_FreeHead = i;
        return false;
    }
    *index = i;
    m.corridor.reset(nearest, nearestPoint);
    m.walls.reset();
    updateMemberParams(i, params);
    m.cornerCount = 0;
    m.neighbourCount = 0;
    m.displacement = m.desiredVelocity = m.velocity = m.newVelocity = m.actualVelocity = Vector3f();
    m.position = nearestPoint;
    m.topologyTimer = 0;
    m.desiredSpeed = 0;
    m.remainingDistance = -1;
    m.moveState = DT_CROWD_IDLE;
    m.active = 1;
    m.stopped = 0;
    m.braking = 0;
    m.requestPending = 0;
    return true;
}

// Gives the slot back to the free list and sets *index to -1, which a repeated call then ignores.
void dtAgentCrowd::removeMember(int* index)
{
    const int i = *index;
    if (i < 0 || i >= m_MemberCapacity)
        return;
    // Must come first, so that a connection the member was crossing is freed for others.
    finishTraversal(i);
    dtCrowdMember& m = m_Members[i];
    m.active = 0;
    m.corridor.release();  // a member taken again allocates its path anew
    m.neighbourCount = m_FreeHead;
    m_FreeHead = i;
    *index = -1;
}

// Also keeps the member's filter in step with its walkable mask. A changed mask marks a corridor
// that leads somewhere as stale and invalidates a search under way, since both were made with the
// old mask.
void dtAgentCrowd::updateMemberParams(int index, const dtCrowdMemberParams& params)
{
    dtCrowdMember& m = m_Members[index];
    m.radius = params.radius;
    m.height = params.height;
    m.maxAcceleration = params.maxAcceleration;
    m.maxSpeed = params.maxSpeed;
    m.priority = params.priority;
    m.updateFlags = params.updateFlags;
    m.avoidanceSet = params.avoidanceSet;
    m.walkableMask = params.walkableMask;
    dtQueryFilter& filter = m_Filters[index];
    if (filter.includeMask != params.walkableMask)
    {
        filter.includeMask = params.walkableMask;
        if (m.cornerCount > 0 || m.corridor.pathCount() > 1 || m.corridor.isPartial())
            m.corridor.markStale(true);
        if (m.requestPending)
            if (dtMoveOrder* order = findOrder(index))
                m_Queue.invalidate(order->queueRequest);
    }
}

void dtAgentCrowd::setAreaCosts(int index, const float* costs, int count)
{
    // No more than 32 costs are read; areas at or beyond count keep the cost they had.
    const int n = std::min(count, 32);
    for (int i = 0; i < n; ++i)
        m_Filters[index].areaCosts[i] = costs[i];
}

// For a member on the move only the position changes, and its corridor catches up in the next
// corridor phase. An idle member has no path to keep, so its corridor is moved at once and cut to
// the polygon it ends on.
void dtAgentCrowd::moveMemberTo(int index, const Vector3f& position)
{
    dtCrowdMember& m = m_Members[index];
    m.position = position;
    // Drops the cached distance, which was measured from the old position.
    m.remainingDistance = -1;
    if (m.moveState != DT_CROWD_IDLE)
        return;
    m.corridor.followPosition(position, *m_Query, m_Filters[index]);
    m.corridor.reset(m.corridor.firstPolygon(), m.corridor.position());
    m.position = m.corridor.position();
    m.cornerCount = 0;
}

// Finds the member a polygon again, starting from the corridor's position, and gives it a short
// provisional path toward its old first corner so it can keep walking. Returns false when no
// polygon is in reach; the order and path are then given up.
bool dtAgentCrowd::replaceMember(int index)
{
    dtCrowdMember& m = m_Members[index];
    dtPolyHandle nearest = 0;
    Vector3f nearestPoint;
    m_Query->findNearestPoly(m.corridor.position(), m_QueryExtents, m_Filters[index], &nearest, &nearestPoint);
    if (nearest == 0)
    {
        clearMoveOrder(index);
        m.corridor.setValid(false);
        m.cornerCount = 0;
        return false;
    }
    m.position = nearestPoint;
    m.corridor.reset(nearest, nearestPoint);
    // The one-polygon corridor is only a stopgap, so it is flagged as stale and partial to show
    // that it does not reach the real goal.
    m.corridor.markStale(true);
    m.corridor.setPartial(true);
    if (m.cornerCount == 0)
        return true;
    float t = 0;
    Vector3f hit, normal;
    dtPolyHandle crossed[32];
    int crossedCount = 0;
    m_Query->castRay(nearest, nearestPoint, m.cornerPoints[0], m_Filters[index], &t, &hit, &normal, crossed, &crossedCount, 32);
    if (crossedCount == 0)
    {
        m.cornerPoints[0] = nearestPoint;
        m.cornerHandles[0] = nearest;
    }
    else
    {
        // The ray may stop before the old corner, and the new corner is then where it stopped:
        // with t = 0.25 and a corner 8 away it lies 2 ahead. The min keeps it from passing the old
        // corner when t is above 1.
        const Vector3f corner = lerp3(nearestPoint, m.cornerPoints[0], std::min(t, 1.0f));
        m.corridor.assignPath(corner, *m_Query, crossed, crossedCount, true);
        m.cornerPoints[0] = corner;
        m.cornerHandles[0] = crossed[crossedCount - 1];
    }
    // Marks the provisional corner as the end of the path, since nothing is known beyond it.
    m.cornerFlags[0] = DT_STRAIGHTPATH_END;
    m.cornerCount = 1;
    return true;
}

dtMoveOrder* dtAgentCrowd::findOrder(int member)
{
    for (dtMoveOrder& o : m_Orders)
        if (o.member == member)
            return &o;
    return nullptr;
}

// Returns a zeroed order whose state is 0, so the caller must set a state or the next update drops
// it. Callers try findOrder first, which keeps it to one order per member.
dtMoveOrder* dtAgentCrowd::appendOrder(int member)
{
    if (int(m_Orders.size()) >= m_MemberCapacity)
        return nullptr;
    m_Orders.push_back(dtMoveOrder());
    dtMoveOrder& o = m_Orders.back();
    // Overwrites the whole object with zero bytes, so dtMoveOrder must not gain a field that owns
    // memory, such as a vector.
    std::memset(static_cast<void*>(&o), 0, sizeof(o));
    o.member = member;
    return &o;
}

// Starts or replaces the member's order; the search itself is submitted by the next update.
// requestPath starts with the target polygon and grows when nudgeMoveTarget shifts the goal before
// the path is ready.
bool dtAgentCrowd::orderMoveTo(int index, dtPolyHandle handle, const Vector3f& point)
{
    dtMoveOrder* order = findOrder(index);
    if (order == nullptr)
        order = appendOrder(index);
    if (order == nullptr)
        return false;
    order->target = handle;
    order->targetPoint = point;
    order->queueRequest = 0;
    order->state = 2;
    order->requestPath[0] = handle;
    order->requestPathCount = 1;
    dtCrowdMember& m = m_Members[index];
    // A member on a connection finishes the crossing first; finishTraversal then puts it into the
    // moving state.
    if (m.moveState != DT_CROWD_TRAVERSING)
        m.moveState = DT_CROWD_MOVING;
    m.requestPending = 1;
    return true;
}

// Shifts a goal without asking for a new search. With an order already open its target is shifted;
// without one, state 4 makes the next update move the target of the current corridor directly.
bool dtAgentCrowd::nudgeMoveTarget(int index, dtPolyHandle handle, const Vector3f& point)
{
    dtMoveOrder* order = findOrder(index);
    if (order == nullptr)
    {
        order = appendOrder(index);
        if (order == nullptr)
            return false;
        order->state = 4;
    }
    order->adjustHandle = handle;
    order->adjustPoint = point;
    dtCrowdMember& m = m_Members[index];
    if (m.moveState != DT_CROWD_TRAVERSING)
        m.moveState = DT_CROWD_MOVING;
    m.requestPending = 1;
    return true;
}

// Stops the member where it stands, or at the far end of a connection it was crossing. The order
// stays in m_Orders, but with requestPending at 0 the next update discards it.
void dtAgentCrowd::clearMoveOrder(int index)
{
    // Has to run before the fields below are set, because it changes the position and sets the
    // moving state, which must end up idle here.
    finishTraversal(index);
    dtCrowdMember& m = m_Members[index];
    m.cornerCount = 0;
    m.requestPending = 0;
    m.corridor.reset(m.corridor.firstPolygon(), m.position);
    m.moveState = DT_CROWD_IDLE;
    m.remainingDistance = -1;
    m.desiredVelocity = Vector3f();
}

// Ends a crossing by releasing the connection and placing the member at its end point. Does
// nothing for a member that is not crossing, so callers need not check.
void dtAgentCrowd::finishTraversal(int index)
{
    dtLinkTraversal& traversal = m_Traversals[index];
    if (traversal.connection == 0)
        return;
    auto it = std::find(m_ConnectionsInUse.begin(), m_ConnectionsInUse.end(), traversal.connection);
    if (it != m_ConnectionsInUse.end())
        m_ConnectionsInUse.erase(it);
    const dtPolyHandle connection = traversal.connection;
    traversal.connection = 0;
    dtCrowdMember& m = m_Members[index];
    m.moveState = DT_CROWD_MOVING;
    m.position = traversal.end;
    // Entering the connection left it at the head of the corridor; the member now stands on the polygon
    // after it, and a corridor still starting on the connection could never slide off it again.
    dtPolyCorridor& corridor = m.corridor;
    // Corridor [connection, A, B] becomes [A, B]. The count check keeps the corridor from becoming
    // empty, and memmove is needed because source and destination overlap.
    if (corridor.pathCount() > 1 && corridor.firstPolygon() == connection)
    {
        dtPolyHandle* path = corridor.mutablePath();
        std::memmove(path, path + 1, size_t(corridor.pathCount() - 1) * sizeof(dtPolyHandle));
        corridor.setPathCount(corridor.pathCount() - 1);
        corridor.setPosition(traversal.end);
    }
}

bool dtAgentCrowd::isConnectionInUse(dtPolyHandle handle) const
{
    return std::find(m_ConnectionsInUse.begin(), m_ConnectionsInUse.end(), handle) != m_ConnectionsInUse.end();
}

void dtAgentCrowd::markConnectionInUse(dtPolyHandle handle)
{
    // A handle of 0 means no traversal, so update can pass the connection of any active member
    // here.
    if (handle != 0 && !isConnectionInUse(handle))
        m_ConnectionsInUse.push_back(handle);
}

// Reuses the lowest free slot and doubles the capacity when there is none. The slot starts from a
// default obstacle, so nothing of its former user remains.
bool dtAgentCrowd::addObstacle(int* index)
{
    int slot = -1;
    for (int i = 0; i < m_ObstacleCapacity && slot < 0; ++i)
        if (!m_ObstacleUsed[i])
            slot = i;
    if (slot < 0)
    {
        slot = m_ObstacleCapacity;
        growObstacles(m_ObstacleCapacity == 0 ? 1 : m_ObstacleCapacity * 2);
    }
    m_ObstacleUsed[slot] = 1;
    m_Obstacles[slot] = dtCrowdObstacle();
    ++m_ObstacleCount;
    *index = slot;
    return true;
}

void dtAgentCrowd::removeObstacle(int* index)
{
    const int i = *index;
    if (i < 0 || i >= m_ObstacleCapacity || !m_ObstacleUsed[i])
        return;
    m_ObstacleUsed[i] = 0;
    --m_ObstacleCount;
    *index = -1;
}

void dtAgentCrowd::setObstacleShape(int index, float radius, float height)
{
    m_Obstacles[index].radius = radius;
    m_Obstacles[index].height = height;
}

// Returns the cached distance when there is one; infinity counts as cached too. Otherwise corners
// are computed into local arrays, which leaves the corners used for steering unchanged.
float dtAgentCrowd::remainingDistance(int index)
{
    dtCrowdMember& m = m_Members[index];
    if (m.remainingDistance >= 0)
        return m.remainingDistance;
    if (m.moveState == DT_CROWD_TRAVERSING)
        return kInfinity;
    Vector3f points[dtCrowdMember::kMaxCorners];
    uint8_t flags[dtCrowdMember::kMaxCorners];
    dtPolyHandle handles[dtCrowdMember::kMaxCorners];
    int count = 0;
    m.corridor.nextCorners(points, flags, handles, &count, dtCrowdMember::kMaxCorners, *m_Query);
    return distanceAlongCorners(m.position, m.corridor, points, flags, count);
}

// Valid only within the update that filled the neighbour list, because ids index m_ActiveMembers
// first and m_ActiveObstacles after it, and both are rebuilt there.
const Vector3f& dtAgentCrowd::neighbourPosition(const dtCrowdNeighbour& n) const
{
    if (neighbourIsMember(n))
        return m_Members[m_ActiveMembers[n.id]].position;
    return m_Obstacles[m_ActiveObstacles[n.id - int(m_ActiveMembers.size())]].position;
}

// Runs one frame and returns the number of active members. The phase order matters: a later phase
// reads what an earlier one wrote for other members too, such as the desired velocities that
// planning takes from steering.
int dtAgentCrowd::update(dtContext* context, float dt)
{
    m_Dt = dt;
    m_ActiveMembers.clear();
    for (int i = 0; i < m_MemberCapacity; ++i)
        if (m_Members[i].active)
            m_ActiveMembers.push_back(i);
    if (m_ActiveMembers.empty() || m_Query == nullptr)
        return 0;
    m_ActiveObstacles.clear();
    for (int i = 0; i < m_ObstacleCapacity; ++i)
        if (m_ObstacleUsed[i])
            m_ActiveObstacles.push_back(i);
    // Rebuilt from the traversals in each frame, before triggerConnections tests for occupied
    // connections.
    m_ConnectionsInUse.clear();
    for (int i : m_ActiveMembers)
        markConnectionInUse(m_Traversals[i].connection);

    const bool timing = context && context->timingEnabled;
    if (timing)
        context->beginTiming(DT_TIMER_CROWD_ORDERS);
    updateMoveOrders();
    updateTopology(dt);
    if (timing)
    {
        context->endTiming(DT_TIMER_CROWD_ORDERS);
        context->beginTiming(DT_TIMER_CROWD_GRID);
    }
    fillGrid();
    if (timing)
        context->endTiming(DT_TIMER_CROWD_GRID);

    const int workers = m_Scheduler ? m_Scheduler->GetWorkerCount() : 0;
    const int jobCount = jobCountFor(int(m_ActiveMembers.size()), workers);
    m_LastJobCount = jobCount;
    int begin = 0;
    for (int k = 0; k < jobCount; ++k)
    {
        const int remaining = int(m_ActiveMembers.size()) - begin;
        // Dividing what remains by the jobs left spreads the rounding: 170 members over 3 jobs
        // give slices of 56, 57 and 57, with no one left over.
        const int take = remaining / (jobCount - k);
        m_JobSlices[k] = JobSlice{this, begin, begin + take, k, kPhaseNeighboursAndCorners};
        begin += take;
    }

    runPhase(kPhaseNeighboursAndCorners, jobCount);
    // Runs between phases because it claims connections in a list shared by the crowd; two slices
    // could otherwise claim the same one.
    triggerConnections();
    runPhase(kPhaseSteering, jobCount);
    runPhase(kPhasePlanning, jobCount);
    runPhase(kPhaseIntegration, jobCount);
    resolveCollisions();
    // Comes after planning, which stored the position from before this move, and before the
    // corridor phase, which turns the difference into a velocity.
    advanceTraversals();
    runPhase(kPhaseCorridorMoves, jobCount);
    return int(m_ActiveMembers.size());
}

void* dtAgentCrowd::runSliceJob(void* slice)
{
    const JobSlice* s = static_cast<const JobSlice*>(slice);
    s->crowd->runSlice(*s);
    return nullptr;
}

// Runs one phase over the slices and returns only when they are done, which is the barrier the
// next phase depends on. Without a scheduler, with one job or when no group can be opened, the
// slices run here in turn.
void dtAgentCrowd::runPhase(Phase phase, int jobCount)
{
    for (int k = 0; k < jobCount; ++k)
        m_JobSlices[k].phase = phase;
    if (jobCount > 1 && m_Scheduler)
    {
        const JobScheduler::JobGroupID group = m_Scheduler->BeginGroup(jobCount);
        if (group >= 0)
        {
            // Refusals are noted and those slices run after the wait, so no member misses a phase.
            bool submitted[kMaxJobs];
            for (int k = 0; k < jobCount; ++k)
                submitted[k] = m_Scheduler->SubmitJob(group, &runSliceJob, &m_JobSlices[k], nullptr);
            m_Scheduler->WaitForGroup(group);
            for (int k = 0; k < jobCount; ++k)
                if (!submitted[k])
                    runSlice(m_JobSlices[k]);  // a refused job was not run
            return;
        }
    }
    for (int k = 0; k < jobCount; ++k)
        runSlice(m_JobSlices[k]);
}

void dtAgentCrowd::runSlice(const JobSlice& slice)
{
    // The slice number picks the query, which keeps running slices apart; attachMesh must have
    // created it.
    dtNavMeshQuery& query = *m_JobQueries[slice.queryIndex];
    switch (slice.phase)
    {
        case kPhaseNeighboursAndCorners:
            for (int a = slice.begin; a < slice.end; ++a)
            {
                // Neighbours and walls are gathered with the corners left by the last frame's
                // corridor move; the loop after this one refreshes them.
                collectNeighbours(a);
                const int i = m_ActiveMembers[a];
                refreshWalls(m_Members[i], query, m_Filters[i]);
            }
            for (int a = slice.begin; a < slice.end; ++a)
            {
                const int i = m_ActiveMembers[a];
                if (m_Members[i].moveState == DT_CROWD_MOVING)
                    updateCornersAndShortcuts(m_Members[i], query, m_Filters[i]);
            }
            for (int a = slice.begin; a < slice.end; ++a)
            {
                const int i = m_ActiveMembers[a];
                // Skips corridors already found invalid, as checkPath ends by marking a path valid
                // and would undo the finding of updateCornersAndShortcuts.
                if (m_Members[i].corridor.isValid())
                    checkPath(m_Members[i], query, m_Filters[i]);
            }
            break;
        case kPhaseSteering:
            for (int a = slice.begin; a < slice.end; ++a)
                steer(a);
            break;
        case kPhasePlanning:
            for (int a = slice.begin; a < slice.end; ++a)
                planVelocity(a);
            break;
        case kPhaseIntegration:
            for (int a = slice.begin; a < slice.end; ++a)
            {
                dtCrowdMember& m = m_Members[m_ActiveMembers[a]];
                if (m.moveState != DT_CROWD_TRAVERSING)
                    integrate(m);
            }
            break;
        case kPhaseCorridorMoves:
            for (int a = slice.begin; a < slice.end; ++a)
                moveCorridor(a, query);
            break;
    }
}

// Moves orders through their states: 2 waits to be submitted, 3 is in the search queue, 4 only
// shifts the current corridor's target, 1 is done and 0 is dropped. First the orders are
// submitted, then the queue works, then results are collected, so a short search can finish within
// one call.
void dtAgentCrowd::updateMoveOrders()
{
    for (dtMoveOrder& order : m_Orders)
    {
        dtCrowdMember& m = m_Members[order.member];
        // Catches orders of removed members and those cancelled by clearMoveOrder.
        if (!m.active || !m.requestPending)
        {
            order.state = 0;
            continue;
        }
        const dtQueryFilter& filter = m_Filters[order.member];
        if (order.adjustHandle != 0)
        {
            if (order.state == 4)
            {
                m.corridor.followTarget(order.adjustPoint, *m_Query, filter);
                order.state = 1;
            }
            else
            {
                Vector3f result;
                dtPolyHandle visited[16];
                int visitedCount = 0;
                // Slides the goal along the mesh from its last known polygon. The polygons crossed
                // are merged into requestPath, which is joined to the search result later.
                m_Query->slideAlongSurface(order.requestPath[order.requestPathCount - 1], order.targetPoint, order.adjustPoint, filter,
                                           &result, visited, &visitedCount, 16);
                order.requestPathCount = mergePathEndMoved(order.requestPath, order.requestPathCount, 32, visited, visitedCount);
                order.targetPoint = result;
                order.adjustHandle = 0;
            }
        }
        if (order.state == 2)
        {
            // A request of 0 means the queue did not take it; the state stays 2 and the next
            // update tries again.
            const uint32_t request = m_Queue.submit(m.corridor.firstPolygon(), order.target, m.corridor.position(), order.targetPoint, filter,
                                                    m_Debug != 0);
            if (request != 0)
            {
                order.queueRequest = request;
                // The search starts from the first polygon, so the corridor is cut to it and the
                // result can later be joined there.
                m.corridor.reset(m.corridor.firstPolygon(), m.corridor.position());
                order.state = 3;
            }
        }
    }

    m_Queue.update(m_PathIterations);

    for (dtMoveOrder& order : m_Orders)
    {
        if (order.state != 3)
            continue;
        dtCrowdMember& m = m_Members[order.member];
        const NavStatus status = m_Queue.statusOf(order.queueRequest);
        if (NavStatusFailed(status))
        {
            order.queueRequest = 0;
            order.state = 0;
            m.corridor.setValid(false);
            continue;
        }
        // Still searching, so the order stays in state 3 for a later update.
        if (!NavStatusSucceeded(status))
            continue;
        int count = 0;
        uint32_t snapshot = 0;
        dtPathSearchSnapshot** debug = m_Debug ? &m_Snapshots[order.member] : nullptr;
        const bool taken = !NavStatusFailed(m_Queue.takeResult(order.queueRequest, m_PathBuffer.data(), &count, &snapshot, debug, kPathBufferSize));
        m.corridor.setChangeSnapshot(snapshot);
        // Extends the result from the original target polygon to where nudges moved the goal in
        // the meantime.
        if (taken && order.requestPathCount > 1)
            count = mergePathEndMoved(m_PathBuffer.data(), count, kPathBufferSize, order.requestPath, order.requestPathCount);
        order.state = 0;
        // The result can only be joined where the corridor ends. If it starts elsewhere, the order
        // is dropped and the corridor keeps its path.
        if (!taken || count == 0 || m_PathBuffer[0] != m.corridor.lastPolygon())
            continue;
        // Put the corridor's polygons before its last in front of the result.
        const int prefix = m.corridor.pathCount() - 1;
        // The member may have drifted during the search. If corridor [A] became [C, A] and the
        // result is [A, X, Y], the prefix is 1 and the joined path [C, A, X, Y]. A result too long
        // for the buffer loses its far end.
        if (prefix > 0)
        {
            const int kept = std::min(count, kPathBufferSize - prefix);
            std::memmove(m_PathBuffer.data() + prefix, m_PathBuffer.data(), size_t(std::max(kept, 0)) * sizeof(dtPolyHandle));
            std::memcpy(m_PathBuffer.data(), m.corridor.path(), size_t(prefix) * sizeof(dtPolyHandle));
            count = prefix + std::max(kept, 0);
        }
        Vector3f target = order.targetPoint;
        // A partial, cut or nudged path can end on another polygon than the one ordered; the
        // target is then moved to the nearest point on that last polygon.
        if (m_PathBuffer[count - 1] != order.target)
        {
            Vector3f onLast;
            if (m_Query->nearestPointOnPoly(m_PathBuffer[count - 1], target, &onLast) != NAV_SUCCESS)
                continue;
            target = onLast;
        }
        m.corridor.assignPath(target, *m_Query, m_PathBuffer.data(), count, NavStatusDetail(status, NAV_PARTIAL));
        order.state = 1;
    }

    // Keeps unfinished orders in their old sequence and drops the others. This moves orders within
    // the array, so pointers from findOrder do not outlast it.
    size_t kept = 0;
    for (size_t i = 0; i < m_Orders.size(); ++i)
    {
        if (m_Orders[i].state == 0 || m_Orders[i].state == 1)
        {
            m_Members[m_Orders[i].member].requestPending = 0;
            continue;
        }
        m_Orders[kept++] = m_Orders[i];
    }
    m_Orders.resize(kept);
}

// Tries a search for a shorter way for at most one member a frame, the one that has waited longest
// beyond half a second. With timers of 0.6 and 0.9 the second goes first and restarts at 0, and
// the first follows in a later frame.
void dtAgentCrowd::updateTopology(float dt)
{
    int chosen = -1;
    float longest = 0.5f;
    for (int i : m_ActiveMembers)
    {
        dtCrowdMember& m = m_Members[i];
        if (m.moveState != DT_CROWD_MOVING || m.corridor.pathCount() <= 2)
            continue;
        m.topologyTimer += dt;
        if (m.topologyTimer > longest)
        {
            longest = m.topologyTimer;
            chosen = i;
        }
    }
    if (chosen < 0)
        return;
    m_Members[chosen].corridor.shortcutBySearch(*m_Query, m_Filters[chosen]);
    m_Members[chosen].topologyTimer = 0;
}

// Enters active members and obstacles into the grid with the area they sweep in the next two
// seconds. Cells are as large as the largest such box, which limits how many cells one box
// touches.
void dtAgentCrowd::fillGrid()
{
    // Grid ids are 16 bits wide, with members numbered before obstacles. What lies beyond the
    // limit is not entered and so is not found as a neighbour.
    const int memberCount = std::min(int(m_ActiveMembers.size()), 65535);
    const int obstacleCount = std::min(int(m_ActiveObstacles.size()), 65535 - memberCount);
    float cellX = 0, cellZ = 0;
    for (int a = 0; a < memberCount; ++a)
    {
        const dtCrowdMember& m = m_Members[m_ActiveMembers[a]];
        // A radius of 0.5 and a speed of 3 along x sweep 1 + 6 = 7 units, the same width the box
        // below gets.
        cellX = std::max(cellX, 2 * m.radius + 2 * std::fabs(m.velocity.x));
        cellZ = std::max(cellZ, 2 * m.radius + 2 * std::fabs(m.velocity.z));
    }
    for (int o = 0; o < obstacleCount; ++o)
    {
        const dtCrowdObstacle& ob = m_Obstacles[m_ActiveObstacles[o]];
        cellX = std::max(cellX, 2 * ob.radius + 2 * std::fabs(ob.velocity.x));
        cellZ = std::max(cellZ, 2 * ob.radius + 2 * std::fabs(ob.velocity.z));
    }
    // Degenerate sizes (all radii and speeds 0) would make the cell coordinates infinite.
    m_Grid.restart(std::max(cellX, 0.01f), std::max(cellZ, 0.01f));
    auto insert = [this](uint16_t id, const Vector3f& p, const Vector3f& v, float r) {
        const Vector3f ahead = p + v * 2.0f;
        const float box[4] = {std::min(p.x, ahead.x) - r, std::min(p.z, ahead.z) - r, std::max(p.x, ahead.x) + r, std::max(p.z, ahead.z) + r};
        m_Grid.insertBox(id, box);
    };
    for (int a = 0; a < memberCount; ++a)
    {
        const dtCrowdMember& m = m_Members[m_ActiveMembers[a]];
        insert(uint16_t(a), m.position, m.velocity, m.radius);
    }
    for (int o = 0; o < obstacleCount; ++o)
    {
        const dtCrowdObstacle& ob = m_Obstacles[m_ActiveObstacles[o]];
        insert(uint16_t(memberCount + o), ob.position, ob.velocity, ob.radius);
    }
}

// Lists the obstacles and members this one may hit within two seconds, soonest first. It reads
// positions and velocities of others but writes only its own list, so slices can run it side by
// side.
void dtAgentCrowd::collectNeighbours(int activeIndex)
{
    dtCrowdMember& m = m_Members[m_ActiveMembers[activeIndex]];
    m.neighbourCount = 0;
    if (m.moveState == DT_CROWD_TRAVERSING || !(m.updateFlags & DT_CROWD_OBSTACLE_AVOIDANCE))
        return;
    const Vector3f ahead = m.position + m.velocity * 2.0f;
    const float box[4] = {std::min(m.position.x, ahead.x) - m.radius, std::min(m.position.z, ahead.z) - m.radius,
                          std::max(m.position.x, ahead.x) + m.radius, std::max(m.position.z, ahead.z) + m.radius};
    uint16_t ids[kMaxGridCandidates];
    // Bit 1 stands for movement toward negative x and bit 2 for negative z.
    const int directions = (m.velocity.x < 0 ? 1 : 0) | (m.velocity.z < 0 ? 2 : 0);
    const int count = m_Grid.collectIds(box, ids, kMaxGridCandidates, directions);
    const int memberCount = int(m_ActiveMembers.size());
    for (int c = 0; c < count; ++c)
    {
        const int id = ids[c];
        Vector3f position, velocity;
        float radius, height;
        if (id < memberCount)
        {
            if (id == activeIndex)
                continue;
            const dtCrowdMember& other = m_Members[m_ActiveMembers[id]];
            // Members with a lower priority value are ignored here, so it is up to them to avoid
            // this one.
            if (other.priority < m.priority)
                continue;
            position = other.position;
            velocity = other.velocity;
            radius = other.radius;
            height = other.height;
        }
        else
        {
            const dtCrowdObstacle& ob = m_Obstacles[m_ActiveObstacles[id - memberCount]];
            position = ob.position;
            velocity = ob.velocity;
            radius = ob.radius;
            height = ob.height;
        }
        // Bodies whose height ranges do not overlap cannot touch, for example on two floors.
        if (m.position.y + m.height < position.y || position.y + height < m.position.y)
            continue;
        const Vector3f offset(position.x - m.position.x, 0, position.z - m.position.z);
        const float distance = length2D(offset);
        const float gap = distance - radius - m.radius;
        float key = 0;
        if (gap > 1e-5f)
        {
            // The key is the estimated time to contact. At distance 3 with a gap of 2 and a
            // closing speed of 2, closing is 6 and the key 3 * 2 / 6 = 1 second. Bodies moving
            // apart give a negative key, and the negated test also rejects infinity and NaN.
            // Bodies already touching keep key 0 and sort first.
            const float closing = (m.velocity.x - velocity.x) * offset.x + (m.velocity.z - velocity.z) * offset.z;
            key = distance * gap / closing;
            if (!(key >= 0.0f && key <= 2.0f))
                continue;
        }
        // Insert sorted, keeping the 8 smallest keys.
        int at = m.neighbourCount;
        while (at > 0 && m.neighbours[at - 1].key > key)
            --at;
        if (at >= dtCrowdMember::kMaxNeighbours)
            continue;
        // In a full list the shift starts at the last slot, so the entry with the largest key
        // falls out.
        const int last = std::min(m.neighbourCount, dtCrowdMember::kMaxNeighbours - 1);
        for (int k = last; k > at; --k)
            m.neighbours[k] = m.neighbours[k - 1];
        m.neighbours[at] = dtCrowdNeighbour{id, key};
        m.neighbourCount = std::min(m.neighbourCount + 1, dtCrowdMember::kMaxNeighbours);
    }
}

// Gathers the walls near a member that avoids obstacles, but only after it has moved a quarter of
// the range from the last centre. With radius 0.5 and speed 3 the range is 6.5 and the threshold
// 1.625.
void dtAgentCrowd::refreshWalls(dtCrowdMember& m, dtNavMeshQuery& query, const dtQueryFilter& filter)
{
    if (m.moveState == DT_CROWD_TRAVERSING || !(m.updateFlags & DT_CROWD_OBSTACLE_AVOIDANCE))
        return;
    // Walls are left out once the next corner is the goal or a connection, so they cannot hold the
    // member off a point it has to reach.
    if (m.corridor.pathCount() <= 1 || (m.cornerCount > 0 && (m.cornerFlags[0] & (DT_STRAIGHTPATH_END | DT_STRAIGHTPATH_CONNECTION))))
    {
        m.walls.reset();
        return;
    }
    const float range = m.radius + 2.0f * Magnitude(m.velocity);
    const Vector3f& centre = m.walls.centre();
    // Doubles keep the squares finite even when the centre has very large coordinates.
    const double dx = double(m.position.x) - centre.x, dz = double(m.position.z) - centre.z;
    const double threshold = 0.25 * range;
    if (dx * dx + dz * dz >= threshold * threshold)
        m.walls.refresh(m.corridor.firstPolygon(), m.position, query, filter, range);
}

// Refreshes the next corners and tries to straighten the corridor by sight. A lone corner is tried
// directly; with more, the second corner becomes the aim if it can be reached in a straight line
// at lower cost than around the first.
void dtAgentCrowd::updateCornersAndShortcuts(dtCrowdMember& m, dtNavMeshQuery& query, const dtQueryFilter& filter)
{
    const NavStatus status = m.corridor.nextCorners(m.cornerPoints, m.cornerFlags, m.cornerHandles, &m.cornerCount, 3, query);
    if (m.cornerCount == 0)
        return;
    if (m.cornerCount == 1)
    {
        // The corners come from a partial result, so the corridor is marked invalid instead of
        // being straightened.
        if (NavStatusDetail(status, NAV_PARTIAL))
            m.corridor.setValid(false);
        else if (distanceSqr2D(m.cornerPoints[0], m.position) >= 0.0001f)
            m.corridor.shortcutByRay(m.cornerPoints[0], query, filter);
        return;
    }
    // Below 0.01 units the ray would have practically no length or direction.
    if (distanceSqr2D(m.cornerPoints[1], m.position) < 0.0001f)
        return;
    float t = 0, direct = 0;
    query.castCostRay(m.corridor.firstPolygon(), m.position, m.cornerPoints[1], filter, &t, nullptr, nullptr, &direct, nullptr);
    if (t != 1.0f)
        return;
    float first = 0, second = 0, t1 = 0, t2 = 0;
    query.castCostRay(m.corridor.firstPolygon(), m.position, m.cornerPoints[0], filter, &t1, nullptr, nullptr, &first, nullptr);
    query.castCostRay(m.cornerHandles[0], m.cornerPoints[0], m.cornerPoints[1], filter, &t2, nullptr, nullptr, &second, nullptr);
    // Cost decides, not length: with costs 4 and 5 by way of the first corner, a direct line
    // costing 12 through expensive ground is refused and one costing 8 is taken.
    if (direct < first + second)
        m.corridor.shortcutByRay(m.cornerPoints[1], query, filter);
}

// Checks the path only as far as the polygon of the next corner; parts further on are checked as
// the member gets there. If that polygon is not on the path, the whole path is tested against the
// filter.
void dtAgentCrowd::checkPath(dtCrowdMember& m, dtNavMeshQuery& query, const dtQueryFilter& filter)
{
    const dtPolyHandle* path = m.corridor.path();
    const int count = m.corridor.pathCount();
    if (count == 0)
        return;
    const dtPolyHandle lookahead = m.cornerCount > 0 ? m.cornerHandles[0] : (count > 1 ? path[1] : path[0]);
    for (int i = 0; i < count; ++i)
    {
        if (!query.passesFilter(path[i], filter))
        {
            m.corridor.setValid(false);
            return;
        }
        if (path[i] == lookahead)
        {
            // The polygon may pass the filter and still be cut off, so the link from the one
            // before it is tested too. The first polygon has none before it.
            m.corridor.setValid(i == 0 || m_Mesh->isConnectionReachableFrom(path[i - 1], path[i]));
            return;
        }
    }
    m.corridor.setValid(true);
}

// Starts the crossing for members close to a connection. A connection carries one member at a
// time: others wait beside it and are tested again each frame, and when two arrive together the
// one with the lower index goes first.
void dtAgentCrowd::triggerConnections()
{
    for (int i : m_ActiveMembers)
    {
        dtCrowdMember& m = m_Members[i];
        if (m.moveState == DT_CROWD_TRAVERSING)
            continue;
        // Only the last corner can be the connection. Near means within 2.25 radii, or 1.125 units
        // for a radius of 0.5.
        const bool near = m.cornerCount > 0 && (m.cornerFlags[m.cornerCount - 1] & DT_STRAIGHTPATH_CONNECTION) &&
                          distanceSqr2D(m.cornerPoints[m.cornerCount - 1], m.position) < (2.25f * m.radius) * (2.25f * m.radius);
        if (!near)
        {
            // A waiting member that was pushed away, or whose path changed, has to walk up again.
            if (m.moveState == DT_CROWD_WAITING)
                m.moveState = DT_CROWD_MOVING;
            continue;
        }
        m.moveState = DT_CROWD_WAITING;
        const dtPolyHandle connection = m.cornerHandles[m.cornerCount - 1];
        if (isConnectionInUse(connection))
            continue;
        dtLinkTraversal& traversal = m_Traversals[i];
        Vector3f start, end;
        if (!m.corridor.enterConnection(connection, &start, &end))
        {
            m.corridor.setValid(false);
            continue;
        }
        markConnectionInUse(connection);
        traversal.initialPosition = m.position;
        traversal.start = start;
        traversal.end = end;
        traversal.connection = connection;
        traversal.elapsed = 0;
        traversal.length = std::sqrt(distanceSqr2D(start, end));
        m.moveState = DT_CROWD_TRAVERSING;
        // Corners and neighbours belong to walking; cleared, they cannot influence the member
        // while it crosses.
        m.cornerCount = 0;
        m.neighbourCount = 0;
    }
}

// Sets the desired velocity: toward the next corner at full speed, slowed near the goal when auto
// braking is on, then bent away from close members. Planning and integration build on the result.
void dtAgentCrowd::steer(int activeIndex)
{
    const int index = m_ActiveMembers[activeIndex];
    dtCrowdMember& m = m_Members[index];
    m.braking = 0;
    if (m.moveState == DT_CROWD_IDLE || m.moveState == DT_CROWD_TRAVERSING)
    {
        m.desiredSpeed = 0;
        m.desiredVelocity = Vector3f();
        return;
    }
    Vector3f direction;
    if (m.moveState == DT_CROWD_MOVING)
    {
        Vector3f toward;
        if (m.cornerCount > 0)
            toward = m.cornerPoints[0] - m.position;
        else if (m.corridor.pathCount() > 0)
            toward = m.corridor.target() - m.position;
        toward.y = 0;
        const float length = length2D(toward);
        if (length > 0.0f)
            direction = toward / length;
    }
    m.desiredSpeed = (m.stopped || m.moveState == DT_CROWD_WAITING) ? 0.0f : m.maxSpeed;

    if (m.updateFlags & DT_CROWD_AUTO_BRAKE)
    {
        // A goal of -1 means the end is not in sight yet; l then equals d and withinStep equals
        // step, so neither braking case applies.
        float goal = -1;
        if (m.cornerCount > 0 && (m.cornerFlags[m.cornerCount - 1] & DT_STRAIGHTPATH_END))
            goal = std::sqrt(distanceSqr2D(m.cornerPoints[m.cornerCount - 1], m.position));
        else if (m.cornerCount == 0)
            goal = std::sqrt(distanceSqr2D(m.corridor.target(), m.position));
        const float d = 2.0f * m.radius;
        const float speed = Magnitude(m.velocity);
        const float step = speed * m_Dt;
        const float l = goal < 0 ? d : std::min(goal, d);
        const float withinStep = goal < 0 ? step : std::min(goal, step);
        // The goal is closer than one step, so the member is put on it instead of overshooting.
        // With radius 0.5, speed 4 and a frame of 0.02 the step is 0.08, and a goal 0.05 away is
        // taken at once. The second half covers steps longer than the member's own diameter.
        if ((l < step + 0.0001f && l < d) || (d < step && withinStep < step))
        {
            m.desiredSpeed = 0;
            m.corridor.jumpToTarget();
            m.position = m.corridor.position();
            m.velocity = Vector3f();
            m.walls.reset();
            m.braking = 1;
        }
        else if (l < d && l * m.maxSpeed < d * speed)
        {
            // Slows evenly so that speed reaches 0 at the goal. At speed 4 with 0.8 to go the
            // deceleration is 16 / 1.6 = 10, and a frame of 0.02 gives 3.8.
            m.desiredSpeed = speed - speed * speed * m_Dt / (2.0f * l);
            m.walls.reset();
            m.braking = 1;
        }
    }
    m.desiredVelocity = direction * m.desiredSpeed;
    m.desiredVelocity.y = 0;

    Vector3f separation;
    float weightCount = 0;
    const float range = 2.5f * m.radius;
    for (int k = 0; k < m.neighbourCount; ++k)
    {
        const dtCrowdNeighbour& n = m.neighbours[k];
        if (!neighbourIsMember(n))
            continue;
        const dtCrowdMember& other = m_Members[m_ActiveMembers[n.id]];
        const Vector3f offset(m.position.x - other.position.x, 0, m.position.z - other.position.z);
        const float distanceSqr = offset.x * offset.x + offset.z * offset.z;
        if (distanceSqr < 1e-5f || distanceSqr > range * range)
            continue;
        const float f = other.priority == m.priority ? 1.0f : (m.priority < other.priority ? 2.0f : 0.0f);
        const float distance = std::sqrt(distanceSqr);
        // The push fades with distance and is 0 at the edge of the range. For radius 0.5 the range
        // is 1.25; at distance 0.75 the push is 0.7 * (1 - 0.36) = 0.448, doubled when the other
        // has the higher priority.
        const float weight = 0.7f * (1.0f - distanceSqr / (range * range)) * f / distance;
        separation += offset * weight;
        weightCount += 1.0f;
    }
    if (weightCount > 0.0001f)
    {
        m.desiredVelocity += separation / weightCount;
        const float lengthSqr = SqrMagnitude(m.desiredVelocity);
        const float speedSqr = m.desiredSpeed * m.desiredSpeed;
        // When desiredSpeed is 0 this scale is 0 as well, so separation does not move members that
        // are stopped or waiting.
        if (lengthSqr > speedSqr && lengthSqr > 0.0f)
            m.desiredVelocity *= speedSqr / lengthSqr;
    }
}

// Turns the desired velocity into newVelocity, which avoids the listed neighbours and walls.
// Members without obstacle avoidance take the desired velocity as it is.
void dtAgentCrowd::planVelocity(int activeIndex)
{
    dtCrowdMember& m = m_Members[m_ActiveMembers[activeIndex]];
    if (m.moveState == DT_CROWD_TRAVERSING)
    {
        m.actualVelocity = m.position;  // so the frame's actual velocity covers the traversal's move
        return;
    }
    if (!(m.updateFlags & DT_CROWD_OBSTACLE_AVOIDANCE))
    {
        m.newVelocity = m.desiredVelocity;
        return;
    }
    dtVelocitySampler sampler;  // on the job's stack
    sampler.reset();
    for (int k = 0; k < m.neighbourCount; ++k)
    {
        const dtCrowdNeighbour& n = m.neighbours[k];
        if (neighbourIsMember(n))
        {
            const dtCrowdMember& other = m_Members[m_ActiveMembers[n.id]];
            // Sets how much of the avoiding falls to this member: half between equals, all of it
            // toward a higher priority. Obstacles do not give way and count in full.
            const float weight = other.priority == m.priority ? 0.5f : (m.priority < other.priority ? 1.0f : 0.0f);
            sampler.addNeighbourDisc(other.position, other.velocity, other.desiredVelocity, other.radius, weight);
        }
        else
        {
            const dtCrowdObstacle& ob = m_Obstacles[m_ActiveObstacles[n.id - int(m_ActiveMembers.size())]];
            sampler.addNeighbourDisc(ob.position, ob.velocity, ob.velocity, ob.radius, 1.0f);
        }
    }
    for (int k = 0; k < m.walls.segmentCount(); ++k)
    {
        const dtNearbyWalls::Segment& s = m.walls.segment(k);
        // Walls count from one side only, so a segment seen from behind does not block.
        if (signedArea2D(m.position, s.start, s.end) >= 0.0f)
            sampler.addWall(s.start, s.end);
    }
    // The min maps an avoidanceSet that is too large to the last set, keeping the index inside the
    // array.
    sampler.chooseVelocity(m.position, m.velocity, m.desiredVelocity, Vector3f(), &m.newVelocity,
                           m_AvoidanceParams[std::min<int>(m.avoidanceSet, kAvoidanceSets - 1)], m.radius, m.desiredSpeed);
}

void dtAgentCrowd::integrate(dtCrowdMember& m)
{
    // actualVelocity holds a position from here until moveCorridor turns it into a velocity.
    m.actualVelocity = m.position;  // the position before integration
    // The position moves with the velocity of the last frame; the one planned now takes effect in
    // the next.
    m.position += m.velocity * m_Dt;
    const float maxStep = m.maxAcceleration * m_Dt;
    // Braking takes the velocity from steer instead of the avoidance result. Slowing down is
    // immediate, even beyond maxAcceleration, since a delay would carry the member past its goal;
    // only speeding up is limited.
    if (m.braking)
    {
        if (SqrMagnitude(m.desiredVelocity) > SqrMagnitude(m.velocity))
            m.velocity = approach(m.velocity, m.desiredVelocity, maxStep);
        else
            m.velocity = m.desiredVelocity;
        m.desiredVelocity = m.newVelocity = m.velocity;
    }
    else
        m.velocity = approach(m.velocity, m.newVelocity, maxStep);
}

// Pushes overlapping bodies apart in four rounds, using the neighbour lists made at the start of
// the frame. A push can cause a new overlap, which the next round can reduce.
void dtAgentCrowd::resolveCollisions()
{
    const int memberCount = int(m_ActiveMembers.size());
    for (int iteration = 0; iteration < 4; ++iteration)
    {
        for (int a = 0; a < memberCount; ++a)
        {
            dtCrowdMember& m = m_Members[m_ActiveMembers[a]];
            m.displacement = Vector3f();
            if (m.moveState == DT_CROWD_TRAVERSING)
                continue;
            Vector3f sum;
            float count = 0;
            for (int k = 0; k < m.neighbourCount; ++k)
            {
                const dtCrowdNeighbour& n = m.neighbours[k];
                const bool isMember = neighbourIsMember(n);
                const Vector3f& position = neighbourPosition(n);
                const float otherRadius = isMember ? m_Members[m_ActiveMembers[n.id]].radius
                                                   : m_Obstacles[m_ActiveObstacles[n.id - memberCount]].radius;
                const int otherPriority = isMember ? m_Members[m_ActiveMembers[n.id]].priority : 255;
                const float r = otherRadius + m.radius;
                const Vector3f offset(m.position.x - position.x, 0, m.position.z - position.z);
                const float distanceSqr = offset.x * offset.x + offset.z * offset.z;
                if (distanceSqr > r * r)
                    continue;
                const float distance = std::sqrt(distanceSqr);
                if (distance < 0.0001f)
                {
                    // Two members on the same spot have no direction to part in, so each steps
                    // sideways to its heading, with the side chosen by index. If both want (0, 0,
                    // 2), the lower index moves by 0.02 in x and the other by -0.02.
                    const int otherIndex = isMember ? n.id : memberCount;
                    const Vector3f& dv = m.desiredVelocity;
                    const Vector3f side = otherIndex < a ? Vector3f(-dv.z, 0, dv.x) : Vector3f(dv.z, 0, -dv.x);
                    sum += side * 0.01f;
                }
                else
                {
                    const float f = otherPriority == m.priority ? 0.5f : (m.priority < otherPriority ? 1.0f : 0.0f);
                    // Removes 70 percent of this member's share. With radii adding up to 1.0, a
                    // distance of 0.6 and equal priority, it moves 0.4 * 0.5 * 0.7 = 0.14.
                    sum += offset * ((r - distance) * f * 0.7f / distance);
                }
                count += 1.0f;
            }
            if (count > 0.0001f)
                m.displacement = sum / count;
        }
        // Applied only after all pushes are known, so that the result does not depend on the order
        // of the members.
        for (int a = 0; a < memberCount; ++a)
            m_Members[m_ActiveMembers[a]].position += m_Members[m_ActiveMembers[a]].displacement;
    }
}

// Carries members across their connections: first from where they stood to the start point, then
// on to the end. Stopped members and those without automatic traversal stay where they are and
// keep the connection occupied.
void dtAgentCrowd::advanceTraversals()
{
    for (int i : m_ActiveMembers)
    {
        dtCrowdMember& m = m_Members[i];
        // Works on a copy because finishTraversal clears the stored connection while the points
        // are still needed below.
        dtLinkTraversal traversal = m_Traversals[i];
        if (m.stopped || traversal.connection == 0 || !(m.updateFlags & DT_CROWD_AUTO_TRAVERSE))
            continue;
        // Despite its name, elapsed is a distance, and it grows at twice the maximum speed.
        traversal.elapsed += 2.0f * m.maxSpeed * m_Dt;
        m_Traversals[i].elapsed = traversal.elapsed;
        // The share of the way used to reach the start point. With radius 0.5 and length 4 it is
        // min(1.125, 0.6) = 0.6, so 0.3 is halfway to the start and 2.3 is halfway across.
        const float ta = std::min(2.25f * m.radius, 0.15f * traversal.length);
        // A finished traversal still places the member by the elapsed distance this frame, past the end
        // point; the corridor move that follows keeps it on the mesh.
        if (traversal.elapsed > traversal.length)
            finishTraversal(i);
        Vector3f direction;
        if (traversal.elapsed < ta)
        {
            m.position = lerp3(traversal.initialPosition, traversal.start, traversal.elapsed / ta);
            direction = traversal.start - traversal.initialPosition;
        }
        else
        {
            const float span = traversal.length - ta;
            m.position = lerp3(traversal.start, traversal.end, span > 0.0f ? (traversal.elapsed - ta) / span : 1.0f);
            direction = traversal.end - traversal.start;
        }
        const float length = length2D(direction);
        m.velocity = length > 0.0f ? flatten(direction) * (m.maxSpeed / length) : Vector3f();
    }
}

// Ends the frame for a member: its corridor follows the new position, the position is taken back
// from the corridor, and corners and remaining distance are renewed for the next frame.
void dtAgentCrowd::moveCorridor(int activeIndex, dtNavMeshQuery& query)
{
    const int index = m_ActiveMembers[activeIndex];
    dtCrowdMember& m = m_Members[index];
    // Measured before the corridor corrects the position, so the correction is not included. A
    // move of 0.06 in 0.02 seconds gives 3; a frame of no length gives 0 instead of dividing by
    // it.
    m.actualVelocity = m_Dt > 0.0f ? (m.position - m.actualVelocity) / m_Dt : Vector3f();
    if (m.moveState == DT_CROWD_TRAVERSING)
    {
        m.remainingDistance = kInfinity;
        return;
    }
    m.corridor.followPosition(m.position, query, m_Filters[index]);
    m.position = m.corridor.position();
    m.corridor.nextCorners(m.cornerPoints, m.cornerFlags, m.cornerHandles, &m.cornerCount, dtCrowdMember::kMaxCorners, query);
    m.remainingDistance = distanceAlongCorners(m.position, m.corridor, m.cornerPoints, m.cornerFlags, m.cornerCount);
}
