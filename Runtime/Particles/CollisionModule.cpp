/*
 * Finds one collision plane per particle and bounces the particle off it. BeginFrame gathers the
 * assigned planes, Update fills m_Hits through TestPlanes or CastWorld, and Respond then applies
 * Bounce and removes dead particles. All planes are held in particle space as normal and distance,
 * with n . x + distance = 0. The run-time state carries the ray budget and a cursor from one
 * update to the next, so that above quality 0 the particles take turns at fresh rays while the
 * others use cached planes.
 */
#include "Runtime/Particles/CollisionModule.h"

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Modules/IRaycast.h"
#include "Runtime/Player/Transform.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr float kNoCollision = FLT_MAX;

// The id matters beyond the miss: the plane test passes 0, which stays in the record when a plane
// is hit and keeps Bounce from recording an event.
ParticleCollisionHit NoCollisionHit(bool exactRay, int32_t id)
{
    ParticleCollisionHit hit;
    hit.normal = Vector3f(0.0f, 0.0f, 0.0f);
    hit.distance = kNoCollision;
    hit.exactRay = exactRay;
    hit.colliderInstanceID = id;
    hit.componentInstanceID = id;
    return hit;
}

// A hit's plane (normal and distance) is the cached block, its collider and component the two integers.
void ToCacheBlock(const ParticleCollisionHit& hit, CollisionCache::Block& block)
{
    const float plane[4] = {hit.normal.x, hit.normal.y, hit.normal.z, hit.distance};
    std::memcpy(block, plane, sizeof(plane));
}

// Reads the values in the order ToCacheBlock wrote them; exactRay and the two ids are not touched.
void FromCacheBlock(const CollisionCache::Block& block, ParticleCollisionHit& hit)
{
    float plane[4];
    std::memcpy(plane, block, sizeof(plane));
    hit.normal = Vector3f(plane[0], plane[1], plane[2]);
    hit.distance = plane[3];
}

// Where particle i was before this step and where it is now, world space when the particles are local;
// with the cache the ray is cacheLength long from the start along the movement.
void ParticleRay(const ParticleSystemSettings& settings, const ParticleSystemRuntimeState& state,
                 const ParticleArrays& particles, size_t i, float dt, bool useCache, float cacheLength,
                 Vector3f& start, Vector3f& end)
{
    // The particles have already moved, so the start is found by stepping back along the total
    // velocity.
    end = particles.position[i];
    start = end - (particles.velocity[i] + particles.stepVelocity[i]) * dt;
    if (useCache)
    {
        // The ray is stretched or shortened to cacheLength: a movement of 0.1 with length 2
        // reaches 20 times as far, so it also finds planes the particle has yet to reach.
        const Vector3f movement = end - start;
        const float length = Magnitude(movement);
        // A particle that did not move casts a ray of length 0, which finds nothing.
        end = length > 0.0f ? start + movement * (cacheLength / length) : start;
    }
    // This comes after the scaling, so cacheLength counts in particle space and a scale in
    // localToWorld changes the ray's length in the world.
    if (settings.moveWithTransform)
    {
        start = state.localToWorld.MultiplyPoint3(start);
        end = state.localToWorld.MultiplyPoint3(end);
    }
}
}

float CollisionModule::GetCacheCellSize() const
{
    return voxelSize > 0.0f && std::isfinite(voxelSize) ? voxelSize : 0.5f;
}

void CollisionModule::BeginFrame(const ParticleSystemSettings& settings, ParticleSystemRuntimeState& state) const
{
    state.collisionPlanes.Clear();
    for (const PPtr<Transform>& reference : planes)
    {
        Transform* plane = reference;
        if (plane == nullptr)
            continue;
        GameObject* gameObject = plane->GetGameObjectPtr();
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : plane;
        if (transform == nullptr)
            continue;
        Vector3f position = transform->GetPosition();
        // The plane faces along the transform's own up axis.
        Vector3f normal = RotateVectorByQuat(transform->GetRotation(), Vector3f(0.0f, 1.0f, 0.0f));
        if (settings.moveWithTransform)
        {
            normal = state.worldToLocal.MultiplyVector3(normal);
            position = state.worldToLocal.MultiplyPoint3(position);
        }
        const float length = Magnitude(normal);
        // The change of space can scale the normal, so it is made unit length below. Written as a
        // negation, the test drops zero and NaN lengths alike.
        if (!(length > 0.0f))
            continue;
        CollisionPlane entry;
        entry.normal = normal / length;
        // A normal (0, 2, 0) at position (0, 3, 0) becomes (0, 1, 0) with distance -6 / 2 = -3, so
        // points at height 3 give 0.
        entry.distance = -Dot(normal, position) / length;
        state.collisionPlanes.PushBack(entry);
    }
}

void CollisionModule::EndFrame(ParticleSystemRuntimeState& state)
{
    state.collisionPlanes.ClearDealloc();
}

void CollisionModule::Update(const ParticleSystemSettings& settings, ParticleSystemRuntimeState& state,
                             ParticleArrays& particles, size_t first, float dt)
{
    const size_t count = particles.GetParticleCount();
    if (first >= count)
        return;
    particles.SetCollisionEventsEnabled(collisionMessages);
    const bool useCache = quality > 0;
    const size_t cursor = static_cast<size_t>(state.nextRaycastParticle);
    // The window goes on where the last update stopped and starts again at first once the cursor
    // has passed the end. With first 0, count 100, cursor 40 and budget 25, particles 40 to 64 get
    // rays and the next cursor is 65.
    const size_t windowStart = cursor < count ? std::max(cursor, first) : first;
    const int64_t budget = std::max<int64_t>(state.rayBudget, 0);

    // The records hold garbage until written, so each path leading to Respond has to fill all of
    // [first, count).
    m_Hits.ResizeUninitialized(count);
    bool tested = false;
    int64_t cast = 0;
    if (!CollidesWithWorld())
    {
        TestPlanes(state, particles, first);
        tested = true;
    }
    else if (GetRaycastInterface() != nullptr)
    {
        cast = CastWorld(settings, state, particles, first, windowStart, budget, useCache, dt);
        tested = true;
    }
    state.nextRaycastParticle = static_cast<uint64_t>(windowStart) + static_cast<uint64_t>(budget);
    // Quality 0 casts for every particle whatever the budget, so the rest can fall below zero and
    // is held at 0.
    state.rayBudget = budget - cast > 0 ? budget - cast : 0;
    if (!tested)
        return;
    // Bounce adds the events, so sorting has to wait until Respond is done.
    Respond(settings, state, particles, first, dt);
    if (particles.IsCollisionEventsEnabled())
        particles.collisionEvents.SortByComponent();
}

void CollisionModule::TestPlanes(const ParticleSystemRuntimeState& state, const ParticleArrays& particles, size_t first)
{
    const size_t count = particles.GetParticleCount();
    const CollisionPlane* plane = state.collisionPlanes.Data();
    const size_t planeCount = state.collisionPlanes.Size();
    const Vector3f* position = particles.position.Data();
    for (size_t i = first; i < count; ++i)
    {
        ParticleCollisionHit& hit = m_Hits[i];
        hit = NoCollisionHit(false, 0);
        for (size_t k = 0; k < planeCount; ++k)
        {
            // The normal is unit length, so this is the signed distance to the plane. With radius
            // 0.5 a particle at height 0.3 touches, and so does one at any depth behind the plane.
            // The first plane in the list that matches wins.
            if (Dot(plane[k].normal, position[i]) + plane[k].distance <= particleRadius)
            {
                hit.normal = plane[k].normal;
                hit.distance = plane[k].distance;
                break;
            }
        }
    }
}

int64_t CollisionModule::CastWorld(const ParticleSystemSettings& settings, const ParticleSystemRuntimeState& state,
                                   const ParticleArrays& particles, size_t first, size_t windowStart, int64_t budget,
                                   bool useCache, float dt)
{
    const size_t count = particles.GetParticleCount();
    size_t from = first, to = count;
    // Without the cache every particle from first on gets a ray; with it only the window does. The
    // sum is made in 64 bits and cut at count.
    if (useCache)
    {
        from = windowStart;
        to = static_cast<size_t>(std::min<uint64_t>(count, static_cast<uint64_t>(windowStart) + static_cast<uint64_t>(budget)));
    }
    const float cellSize = GetCacheCellSize();
    const float cacheLength = 4.0f * cellSize;
    const size_t rays = to > from ? to - from : 0;
    // The batch call counts rays in int; a window beyond that is cast in pieces.
    constexpr size_t kMaxBatch = 1u << 20;
    std::vector<RaycastEntry> entries;
    std::vector<BatchRaycastResult> results;
    entries.reserve(std::min(rays, kMaxBatch));
    IRaycast* raycaster = GetRaycastInterface();
    for (size_t batchStart = from; batchStart < to; batchStart += kMaxBatch)
    {
        const size_t batchEnd = std::min(to, batchStart + kMaxBatch);
        entries.clear();
        for (size_t i = batchStart; i < batchEnd; ++i)
        {
            // Only a ray without the cache spans exactly this step's movement. A hit on a
            // cache-length ray may lie beyond it, so Respond must check the crossing itself.
            m_Hits[i] = NoCollisionHit(!useCache, -1);
            RaycastEntry entry;
            entry.userValue = static_cast<int32_t>(i - batchStart);
            ParticleRay(settings, state, particles, i, dt, useCache, cacheLength, entry.start, entry.end);
            entries.push_back(entry);
        }
        results.resize(entries.size());
        const int found = raycaster->BatchRaycast(entries.data(), static_cast<int>(entries.size()), results.data(),
                                                  collidesWith, useCache);
        for (int k = 0; k < found && k < static_cast<int>(results.size()); ++k)
        {
            const BatchRaycastResult& result = results[static_cast<size_t>(k)];
            if (result.entryIndex < 0 || static_cast<size_t>(result.entryIndex) >= entries.size())
                continue;
            Vector3f point = result.hit.point;
            Vector3f normal = result.hit.normal;
            if (settings.moveWithTransform)
            {
                // The rays were cast in world space, but hit records are kept in particle space.
                point = state.worldToLocal.MultiplyPoint3(point);
                normal = state.worldToLocal.MultiplyVector3(normal);
            }
            // Entry indices count from the start of their batch: entry 3 of the second batch is
            // particle from + 1048576 + 3.
            ParticleCollisionHit& hit = m_Hits[batchStart + static_cast<size_t>(result.entryIndex)];
            hit.normal = normal;
            hit.distance = -Dot(point, normal);
            hit.colliderInstanceID = result.hit.colliderInstanceID;
            hit.componentInstanceID = result.hit.bodyInstanceID;
            if (useCache)
            {
                const RaycastEntry& entry = entries[static_cast<size_t>(result.entryIndex)];
                CollisionCache::Block block;
                ToCacheBlock(hit, block);
                // The key is the start and direction of the ray. LookupCachedPlanes builds its
                // rays the same way, so the cell size and the ray length have to stay equal in
                // both places.
                m_PlaneCache.Insert(entry.start, entry.end - entry.start, block, hit.colliderInstanceID,
                                    hit.componentInstanceID, cellSize);
            }
        }
    }
    if (useCache)
    {
        // The particles on both sides of the window take cached planes. This runs after the
        // casting, so planes found in this step can already serve them.
        LookupCachedPlanes(settings, state, particles, first, std::max(first, from), dt);
        LookupCachedPlanes(settings, state, particles, std::max(first, to), count, dt);
    }
    return static_cast<int64_t>(rays);
}

void CollisionModule::LookupCachedPlanes(const ParticleSystemSettings& settings, const ParticleSystemRuntimeState& state,
                                         const ParticleArrays& particles, size_t from, size_t to, float dt)
{
    const float cellSize = GetCacheCellSize();
    for (size_t i = from; i < to; ++i)
    {
        ParticleCollisionHit& hit = m_Hits[i];
        // Reset first, because a failed lookup skips FromCacheBlock and must leave the distance at
        // "no hit".
        hit = NoCollisionHit(false, -1);
        Vector3f start, end;
        ParticleRay(settings, state, particles, i, dt, true, 4.0f * cellSize, start, end);
        CollisionCache::Block block;
        if (m_PlaneCache.Lookup(start, end - start, block, hit.colliderInstanceID, hit.componentInstanceID, cellSize))
            FromCacheBlock(block, hit);
    }
}

void CollisionModule::Respond(const ParticleSystemSettings& settings, ParticleSystemRuntimeState& state,
                              ParticleArrays& particles, size_t first, float dt)
{
    const bool world = CollidesWithWorld();
    // The gap kept from the plane along its normal: a sliver that puts a particle just in front of
    // a world surface, or the particle radius for assigned planes.
    const float e = world ? 1e-5f : particleRadius;
    const float killSpeedSquared = minKillSpeed * minKillSpeed;
    size_t count = particles.GetParticleCount();
    // No increment here, because a killed particle's slot is examined again.
    for (size_t i = first; i < count;)
    {
        const ParticleCollisionHit hit = m_Hits[i];
        if (!(hit.distance < kNoCollision))
        {
            ++i;
            continue;
        }
        const Vector3f P = particles.position[i];
        const Vector3f V = particles.velocity[i] + particles.stepVelocity[i];
        const Vector3f& n = hit.normal;
        const float d = hit.distance;
        Vector3f H;
        if (world)
        {
            const Vector3f E = V * dt;
            const float h = Dot(n, E);
            // A movement along the plane never reaches it, also for a ray of this step (no 0 / 0).
            if (h == 0.0f || (h > 0.0f && !hit.exactRay))
            {
                ++i;
                continue;
            }
            // The fraction of the movement at which the plane is met. With a floor at 0, from
            // height 1 to -1: h = -2 and t = -(0 + 1) / -2 = 0.5.
            const float t = -(d + Dot(n, P - E)) / h;
            // A cached plane has no edges and may lie ahead or behind, so it counts only when this
            // step crosses it. The negated test also rejects NaN.
            if (!hit.exactRay && !(t >= 0.0f && t <= 1.0f))
            {
                ++i;
                continue;
            }
            H = (P - E) + E * t + n * e;
        }
        else
        {
            const float s = d + Dot(n, P);
            const float h = Dot(n, V);
            // Without motion along the normal there is no contact point to solve for, and the
            // division below would be by zero.
            if (s > e || h == 0.0f)
            {
                ++i;
                continue;
            }
            // Slides the particle along its velocity until its distance is e. With e 0.5, s 0.3
            // and a velocity of 2 straight down, the factor is -0.1 and the height returns to 0.5.
            H = P + V * (-(s - e) / h);
        }
        Bounce(settings, state, particles, i, V, H, n, hit);
        // Checked after Bounce, which has just lowered lifetime and speed. The comparisons are
        // strict, so a minKillSpeed of 0 kills no particle for its speed.
        if (particles.remainingLifetime[i] < 0.0f ||
            SqrMagnitude(particles.velocity[i] + particles.stepVelocity[i]) < killSpeedSquared)
        {
            // The last particle moves into the freed slot, so its hit record has to move too, and
            // before the kill changes the count. Index i stays, so that particle gets its own
            // response next.
            m_Hits[i] = m_Hits[count - 1];
            KillParticleWithDeathSubEmitters(settings, state, particles, i, count);
            continue;
        }
        ++i;
    }
    particles.SetParticleCount(count);
}

void CollisionModule::Bounce(const ParticleSystemSettings& settings, ParticleSystemRuntimeState& state,
                             ParticleArrays& particles, size_t i, const Vector3f& V, const Vector3f& H,
                             const Vector3f& n, const ParticleCollisionHit& hit)
{
    // Removing this share of the normal part leaves bounce times it: 0 slides along the plane, 1
    // keeps it, and above 1 the loss is negative and adds to it.
    const float loss = 1.0f - bounce;
    const float damp = 1.0f - dampen;
    // The offset from the contact point is mirrored, damped and bounced just like the velocity, so
    // the rest of the step continues on the new course.
    Vector3f o = particles.position[i] - H;
    o = o - n * (2.0f * Dot(o, n));
    o = o * damp;
    o = o - n * (loss * Dot(n, o));
    particles.position[i] = H + o;

    // With V (3, -4, 0), normal (0, 1, 0), dampen 0.5 and bounce 0.5: reflected (3, 4, 0), damped
    // (1.5, 2, 0), bounced (1.5, 1, 0). Dampen slows the whole velocity, bounce only the part
    // along the normal.
    Vector3f w = V - n * (2.0f * Dot(V, n));
    w = w * damp;
    w = w - n * (loss * Dot(n, w));
    // V included the step velocity, so it is taken out again to make the total equal w.
    particles.velocity[i] = w - particles.stepVelocity[i];

    std::vector<SubEmitterSnapshot>& collisionChildren = state.collisionSubEmitters;
    for (size_t k = 0; k < collisionChildren.size(); ++k)
    {
        // A new state for each child and collision, so no emission progress carries over. Position
        // and velocity are already those after the bounce.
        EmissionState fresh;
        EmitSubParticles(fresh, collisionChildren[k], settings, state, particles, kSubEmitterCollision,
                         static_cast<int>(k), i, 0.0f, 0.0001f, 1.0f);
    }

    // The loss is a share of the starting lifetime, not of what is left: 0.25 of a 4 second life
    // takes 1 second per collision. Respond kills the particle if this goes below zero.
    particles.remainingLifetime[i] -= energyLossOnCollision * particles.startLifetime[i];

    // Id 0 marks a hit on an assigned plane, which has no collider to report.
    if (particles.IsCollisionEventsEnabled() && hit.colliderInstanceID != 0)
    {
        CollisionEventRecord event;
        event.intersection = H;
        event.normal = n;
        // V is the velocity before the bounce, with the step velocity included.
        event.velocity = V;
        if (settings.moveWithTransform)
        {
            event.intersection = state.localToWorld.MultiplyPoint3(H);
            event.normal = state.localToWorld.MultiplyVector3(n);
            event.velocity = state.localToWorld.MultiplyVector3(V);
        }
        event.colliderInstanceID = hit.colliderInstanceID;
        event.componentInstanceID = hit.componentInstanceID;
        particles.collisionEvents.AddEvent(event);
    }
}
