/*
 * Runs a cloth as a Bullet soft body whose nodes are the particles. Build makes links and faces
 * from the mesh, setters store their values in m_Desc, and ApplyMaterial and ApplyFlags carry the
 * solver's share of them over to the body. Carrying, strain release, self-collision, constraints
 * and tearing are separate passes over the nodes, which do nothing while the body is out of the
 * world. Records name a particle by its index, while links, faces and anchors point into the node
 * array, so that array must not move and nodes must not be reordered. Tearing adds nodes at the
 * end and extends the arrays that run beside them, from which WriteMeshData fills the caller's
 * buffers.
 */
#include "Platform/Physics/Cloth.h"

#include "Platform/Physics/ClothMesh.h"
#include "Platform/Physics/PhysicsNative.h"
#include "Platform/Physics/PhysicsSDK.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace physics
{
namespace
{
// Both ends pass, so 0 and 1 are allowed; NaN and infinities fail.
bool InUnitRange(float value) { return std::isfinite(value) && value >= 0.0f && value <= 1.0f; }
bool Positive(float value) { return std::isfinite(value) && value > 0.0f; }
}

// The arrays here run beside the body's own: parents and restPositions have one entry per node and
// faceTriangle one per face. Code that adds a node or a face must extend them too.
struct Cloth::Native
{
    std::unique_ptr<btSoftBody> body;
    // Links between the neighbours of neighbours, whose stiffness is the bending stiffness (0 while
    // bending is off).
    btSoftBody::Material* bending = nullptr;
    // The triangles handed out, rewritten by tearing; faceTriangle[f] is the first index of face f's
    // triangle there (degenerate triangles have no face).
    std::vector<uint16_t> triangles;
    std::vector<uint32_t> faceTriangle;
    // Each particle's parent: itself for the mesh's own, the particle it was split from for torn ones.
    std::vector<uint16_t> parents;
    // Where each particle lay when the cloth was made (a torn one where its parent lay): particles
    // that lay closer than the self-collision thickness never push each other apart.
    std::vector<btVector3> restPositions;
    // Attachments that come loose under strain: the particle, the body it is anchored to (null when it
    // is pinned in place), the mass it had before it was pinned and the rest length of its shortest link.
    struct TearableAttachment
    {
        int node;
        const btRigidBody* body;
        // Stored as 0 for a two-way anchor, whose particle keeps its own mass while it is
        // attached.
        btScalar mass;
        // Stays 0 for a particle that no link other than a bending link reaches.
        btScalar shortestLink;
    };
    std::vector<TearableAttachment> tearableAttachments;
    // Particles attached one way to a body: pinned (mass 0) and carried along with it, at their place in
    // the body's frame; the mass is the one they had before.
    struct CarriedParticle
    {
        int node;
        const btRigidBody* body;
        btVector3 local;
        btScalar mass;
    };
    std::vector<CarriedParticle> carried;
    // The self-collision grid of the last step: (cell key, particle), sorted; kept to reuse its room.
    std::vector<std::pair<uint64_t, int>> cells;
};

// The ranges match those the setters enforce, so a cloth keeps the same limits whether a value
// comes with its description or later. Tear factors must be above 1 because a link at its rest
// length has a stretch of exactly 1.
bool IsValidClothDesc(const ClothDesc& desc)
{
    return desc.clothMesh != nullptr && IsValid(desc.globalPose) && Positive(desc.thickness) &&
           Positive(desc.selfCollisionThickness) && Positive(desc.density) && InUnitRange(desc.bendingStiffness) &&
           Positive(desc.stretchingStiffness) && desc.stretchingStiffness <= 1.0f && InUnitRange(desc.dampingCoefficient) &&
           InUnitRange(desc.friction) && std::isfinite(desc.pressure) && desc.pressure >= 0.0f &&
           std::isfinite(desc.tearFactor) && desc.tearFactor > 1.0f && InUnitRange(desc.collisionResponseCoefficient) &&
           InUnitRange(desc.attachmentResponseCoefficient) && std::isfinite(desc.attachmentTearFactor) &&
           desc.attachmentTearFactor > 1.0f && desc.collisionGroup <= 31;
}

// Takes a reference on the mesh, which the destructor gives back. The body does not exist until
// Build has run, and the methods that reach into it need it.
Cloth::Cloth(Scene& scene, const ClothDesc& desc)
    : userData(desc.userData), m_Scene(&scene), m_Mesh(desc.clothMesh), m_Desc(desc), m_Native(std::make_unique<Native>())
{
    ++m_Mesh->m_References;
}

Cloth::~Cloth()
{
    // The world keeps a plain pointer to the body, so the body must leave it before m_Native frees
    // it.
    if (m_InWorld)
        m_Scene->m_Native->world.removeSoftBody(m_Native->body.get());
    --m_Mesh->m_References;
}

// The points are moved into world space first, so rest lengths, area and rest positions are all
// measured on the posed cloth. Node i is mesh point i, and the constraint arrays rely on that
// order.
bool Cloth::Build()
{
    const std::vector<Vec3>& points = m_Mesh->GetPoints();
    const std::vector<uint16_t>& triangles = m_Mesh->GetTriangles();
    const btTransform pose = ToBt(m_Desc.globalPose);
    std::vector<btVector3> positions(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        positions[i] = pose * ToBt(points[i]);
    // Equal masses matter for a cloth without area: setTotalMass then keeps their proportions and
    // each particle gets the same share. Otherwise the faces decide the shares.
    const std::vector<btScalar> masses(points.size(), 1.0f);
    btSoftBodyWorldInfo& info = m_Scene->m_Native->world.getWorldInfo();
    m_Native->body = std::make_unique<btSoftBody>(&info, int(points.size()), positions.data(), masses.data());
    btSoftBody& body = *m_Native->body;
    body.setUserPointer(this);
    // Torn particles are added into reserved room, so the node array never moves under the anchors.
    const int room = m_Desc.meshData.positions != nullptr ? int(std::min<uint32_t>(m_Desc.meshData.maxVertices, 65535u)) : 0;
    // A mesh of 100 points with maxVertices at 150 leaves room for 50 torn particles; without a
    // position buffer the room is 0 and nothing is reserved.
    if (room > body.m_nodes.size())
    {
        // Reserving moves the nodes in memory, so the body's pointers to them are turned into
        // indices before it and back into pointers after it.
        body.pointersToIndices();
        body.m_nodes.reserve(room);
        body.indicesToPointers();
    }
    std::set<std::pair<int, int>> edges;
    float area = 0.0f;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        const int corner[3] = {triangles[t], triangles[t + 1], triangles[t + 2]};
        for (int e = 0; e < 3; ++e)
        {
            const int a = std::min(corner[e], corner[(e + 1) % 3]);
            const int b = std::max(corner[e], corner[(e + 1) % 3]);
            // An edge shared by two triangles gets one link, since the smaller index is put first
            // and the set refuses the second copy. Triangles 0,1,2 and 2,1,3 share edge 1-2 and
            // give five links; a sixth would hold that edge twice as firmly.
            if (a != b && edges.insert({a, b}).second)
                body.appendLink(a, b);
        }
        if (corner[0] != corner[1] && corner[1] != corner[2] && corner[0] != corner[2])
        {
            body.appendFace(corner[0], corner[1], corner[2]);
            // With the indices 0,1,1, 0,1,2 the first triangle has no face, so face 0 records
            // index 3, where its triangle starts.
            m_Native->faceTriangle.push_back(uint32_t(t));
            area += float((positions[corner[1]] - positions[corner[0]]).cross(positions[corner[2]] - positions[corner[0]]).length()) * 0.5f;
        }
    }
    // An incomplete triangle at the end is dropped, as in the loop above: 8 indices give 8 / 3 * 3
    // = 6.
    m_Native->triangles.assign(triangles.begin(), triangles.begin() + triangles.size() / 3 * 3);
    m_Native->restPositions = positions;
    m_Native->parents.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        m_Native->parents[i] = uint16_t(i);
    m_Native->bending = body.appendMaterial();
    // Must come after the links, since it looks for particles two links apart. The links it adds
    // are marked m_bbending, and the strain and tear tests pass over them.
    body.generateBendingConstraints(2, m_Native->bending);
    // The cloth's mass is its density over its area, spread over the particles by their faces.
    body.setTotalMass(std::max(m_Desc.density * area, 1e-4f), area > 0.0f);
    body.m_cfg.piterations = 4;
    // Without pose matching the solver does not pull the cloth back to the shape it was made in.
    body.m_cfg.kMT = 0.0f;
    ApplyMaterial();
    ApplyFlags();
    UpdateSimulated();
    WriteMeshData();
    return true;
}

// Copies all the solver's material values from m_Desc at once, so a setter only has to store its
// value and call this. A value written straight to the body is lost at the next call if it is one
// of these.
void Cloth::ApplyMaterial()
{
    btSoftBody& body = *m_Native->body;
    body.m_materials[0]->m_kLST = m_Desc.stretchingStiffness;
    // The floor of 1e-4 keeps bending links above 0 while the flag is set, even for a stiffness of
    // 0.
    m_Native->bending->m_kLST = (m_Desc.flags & kClothBending) != 0 ? std::max(m_Desc.bendingStiffness, 1e-4f) : 0.0f;
    // The solver damps every iteration: a tenth of the coefficient damps about as much per second.
    body.m_cfg.kDP = (m_Desc.flags & kClothDamping) != 0 ? m_Desc.dampingCoefficient * 0.1f : 0.0f;
    body.m_cfg.kDF = m_Desc.friction;
    // ApplyExternalAcceleration sets this again while the cloth is simulated, since pressure also
    // depends on the enclosed volume.
    body.m_cfg.kPR = (m_Desc.flags & kClothPressure) != 0 ? m_Desc.pressure : 0.0f;
    body.m_cfg.kCHR = m_Desc.collisionResponseCoefficient;
    // Attachments hold fast; the response coefficient is how much a two-way attachment pulls the body.
    body.m_cfg.kAHR = 1.0f;
    body.getCollisionShape()->setMargin(m_Desc.thickness);
}

// The body handles only contacts with rigid bodies, or none with kClothDisableCollision.
// Self-collision has its own flag and pass in CollideWithItself, so it is not switched here.
void Cloth::ApplyFlags()
{
    btSoftBody& body = *m_Native->body;
    body.m_cfg.collisions = (m_Desc.flags & kClothDisableCollision) != 0 ? 0 : int(btSoftBody::fCollision::SDF_RS);
    ApplyMaterial();
    UpdateSimulated();
}

// The body is in the world only while the cloth is neither asleep nor static, so waking a static
// cloth leaves it out. m_InWorld records the outcome, and comparing with it keeps the body from
// being added or removed twice.
void Cloth::UpdateSimulated()
{
    const bool simulated = !m_Sleeping && (m_Desc.flags & kClothStatic) == 0;
    if (simulated == m_InWorld)
        return;
    btSoftRigidDynamicsWorld& world = m_Scene->m_Native->world;
    if (simulated)
        world.addSoftBody(m_Native->body.get());
    else
        world.removeSoftBody(m_Native->body.get());
    m_InWorld = simulated;
}

// Gives back its condition, so that a setter can report and return in one test; nothing is
// reported when the condition is false.
bool Cloth::Refuse(bool refused, const char* message) const
{
    if (refused)
        m_Scene->GetSDK().Report(platform::StatusCode::kInvalidArgument, message);
    return refused;
}

void Cloth::SetThickness(float thickness)
{
    if (Refuse(!Positive(thickness), "Cloth thickness must be greater than 0"))
        return;
    m_Desc.thickness = thickness;
    ApplyMaterial();
}

// No ApplyMaterial is needed, since the solver does not hold this value: CollideWithItself reads
// it from m_Desc on each run.
void Cloth::SetSelfCollisionThickness(float thickness)
{
    if (Refuse(!Positive(thickness), "Cloth self-collision thickness must be greater than 0"))
        return;
    m_Desc.selfCollisionThickness = thickness;
}

void Cloth::SetBendingStiffness(float stiffness)
{
    if (Refuse(!InUnitRange(stiffness), "Cloth bending stiffness must be 0-1"))
        return;
    m_Desc.bendingStiffness = stiffness;
    ApplyMaterial();
}

void Cloth::SetStretchingStiffness(float stiffness)
{
    if (Refuse(!Positive(stiffness) || stiffness > 1.0f, "Cloth stretching stiffness must be above 0 and at most 1"))
        return;
    m_Desc.stretchingStiffness = stiffness;
    ApplyMaterial();
}

void Cloth::SetDampingCoefficient(float damping)
{
    if (Refuse(!InUnitRange(damping), "Cloth damping must be 0-1"))
        return;
    m_Desc.dampingCoefficient = damping;
    ApplyMaterial();
}

void Cloth::SetFriction(float friction)
{
    if (Refuse(!InUnitRange(friction), "Cloth friction must be 0-1"))
        return;
    m_Desc.friction = friction;
    ApplyMaterial();
}

void Cloth::SetPressure(float pressure)
{
    if (Refuse(!std::isfinite(pressure) || pressure < 0.0f, "Cloth pressure must be 0 or more"))
        return;
    m_Desc.pressure = pressure;
    ApplyMaterial();
}

// Tear reads the factor from m_Desc. At 1.5 a link with a rest length of 0.2 gives way once it is
// longer than 0.3.
void Cloth::SetTearFactor(float factor)
{
    if (Refuse(!std::isfinite(factor) || factor <= 1.0f, "Cloth tear factor must be greater than 1"))
        return;
    m_Desc.tearFactor = factor;
}

void Cloth::SetCollisionResponseCoefficient(float coefficient)
{
    if (Refuse(!InUnitRange(coefficient), "Cloth collision response must be 0-1"))
        return;
    m_Desc.collisionResponseCoefficient = coefficient;
    ApplyMaterial();
}

// The coefficient is read when AttachToShape makes a two-way anchor, and an anchor already made
// keeps the influence it was given.
void Cloth::SetAttachmentResponseCoefficient(float coefficient)
{
    if (Refuse(!InUnitRange(coefficient), "Cloth attachment response must be 0-1"))
        return;
    m_Desc.attachmentResponseCoefficient = coefficient;
    ApplyMaterial();
}

void Cloth::SetAttachmentTearFactor(float factor)
{
    if (Refuse(!std::isfinite(factor) || factor <= 1.0f, "Cloth attachment tear factor must be greater than 1"))
        return;
    m_Desc.attachmentTearFactor = factor;
}

void Cloth::SetFlags(uint32_t flags)
{
    m_Desc.flags = flags;
    ApplyFlags();
}

void Cloth::SetGroup(uint16_t group)
{
    if (Refuse(group > 31, "Cloth collision group must be 0-31"))
        return;
    m_Desc.collisionGroup = group;
}

// Attaches the particles inside the shape's world box grown by the cloth's thickness; the box
// decides, not the exact surface. A shape whose actor is not dynamic pins them in place, a dynamic
// one carries them one way, or holds them by anchors when the attachment is two-way.
void Cloth::AttachToShape(const Shape& shape, uint32_t attachmentFlags)
{
    if (&shape.GetActor().GetScene() != m_Scene)
    {
        Refuse(true, "A cloth attaches only to shapes of its own scene");
        return;
    }
    btSoftBody& body = *m_Native->body;
    const Bounds bounds = shape.GetWorldBounds();
    const btVector3 margin(m_Desc.thickness, m_Desc.thickness, m_Desc.thickness);
    const btVector3 minimum = ToBt(bounds.minimum) - margin;
    const btVector3 maximum = ToBt(bounds.maximum) + margin;
    Actor& actor = shape.GetActor();
    btRigidBody* rigid = actor.IsDynamic() ? actor.m_Native->Body() : nullptr;
    const bool twoWay = (attachmentFlags & kClothAttachmentTwoWay) != 0;
    const float influence = twoWay ? m_Desc.attachmentResponseCoefficient : 0.0f;
    const bool tearable = (attachmentFlags & kClothAttachmentTearable) != 0;
    // 0 doubles as the mark for no link found yet, so the first fitting link is taken whatever its
    // length.
    const auto shortestLink = [&body](int node) {
        btScalar shortest = 0;
        for (int l = 0; l < body.m_links.size(); ++l)
        {
            const btSoftBody::Link& link = body.m_links[l];
            if (!link.m_bbending && (link.m_n[0] == &body.m_nodes[node] || link.m_n[1] == &body.m_nodes[node]) &&
                (shortest == 0 || link.m_rl < shortest))
                shortest = link.m_rl;
        }
        return shortest;
    };
    for (int i = 0; i < body.m_nodes.size(); ++i)
    {
        btSoftBody::Node& node = body.m_nodes[i];
        if (!TestPointAgainstAabb2(minimum, maximum, node.m_x))
            continue;
        if (rigid == nullptr)
        {
            // A particle that is already pinned is not recorded: its mass now reads as 0, and the
            // real one could not be given back from it.
            if (tearable && node.m_im > 0.0f)
                m_Native->tearableAttachments.push_back({i, nullptr, body.getMass(i), shortestLink(i)});
            body.setMass(i, 0.0f);
        }
        else if (!twoWay)
        {
            // A one-way attachment holds the particle fast and never pulls the body.
            if (node.m_im <= 0.0f || node.m_battach != 0)
                continue;
            // Read before setMass below makes it 0, so that release or ForgetActor can restore it.
            const btScalar mass = body.getMass(i);
            // The place is stored in the body's frame. With an unrotated body at (2,0,0), a
            // particle at (3,0,0) is stored as (1,0,0), and it goes to (6,0,0) when the body
            // reaches (5,0,0).
            m_Native->carried.push_back({i, rigid, rigid->getWorldTransform().inverse() * node.m_x, mass});
            if (tearable)
                m_Native->tearableAttachments.push_back({i, rigid, mass, shortestLink(i)});
            body.setMass(i, 0.0f);
        }
        else if (node.m_battach == 0)
        {
            // The anchor marks the particle in m_battach, which the tests here read so that it
            // does not get a second anchor. Passing false lets the cloth and the body go on
            // colliding.
            body.appendAnchor(i, rigid, false, influence);
            if (tearable)
                m_Native->tearableAttachments.push_back({i, rigid, 0.0f, shortestLink(i)});
        }
    }
}

// The particles attached one way go where their body has taken their place, at its speed there.
void Cloth::CarryAttachedParticles()
{
    if (!m_InWorld)
        return;
    btSoftBody& body = *m_Native->body;
    for (const Native::CarriedParticle& particle : m_Native->carried)
    {
        btSoftBody::Node& node = body.m_nodes[particle.node];
        const btTransform& frame = particle.body->getWorldTransform();
        // The place is written directly, because a particle of mass 0 is not moved by forces or
        // links.
        node.m_x = frame * particle.local;
        // The offset must be in world axes from the body's origin, so local would be wrong for a
        // turned body. The result includes spin: at 2 radians per second about z, a point 3 along
        // x gets 6 along y.
        node.m_v = particle.body->getVelocityInLocalPoint(node.m_x - frame.getOrigin());
    }
}

// A tearable attachment lets its particle go once a link from it stretches past the attachment tear
// factor, or (anchors give under load rather than the links) once the particle strays from its anchor
// by more than that stretch of its shortest link: a pinned particle gets its mass back, an anchored one
// loses its anchor.
void Cloth::ReleaseStrainedAttachments()
{
    std::vector<Native::TearableAttachment>& attachments = m_Native->tearableAttachments;
    if (!m_InWorld || attachments.empty())
        return;
    btSoftBody& body = *m_Native->body;
    // Frees the first tearable attachment recorded for the particle and does nothing if there is
    // none, so callers may pass either end of a link. It returns straight after moving the last
    // record into the gap, since that changes what index a refers to.
    const auto release = [&](int node) {
        for (size_t a = 0; a < attachments.size(); ++a)
        {
            if (attachments[a].node != node)
                continue;
            std::vector<Native::CarriedParticle>& carried = m_Native->carried;
            const auto carriedHere = std::find_if(carried.begin(), carried.end(), [&](const Native::CarriedParticle& c) {
                return c.node == node && c.body == attachments[a].body;
            });
            if (attachments[a].body == nullptr || carriedHere != carried.end())
            {
                if (carriedHere != carried.end())
                    carried.erase(carriedHere);
                // A particle that already has a mass keeps it; only one that is still pinned gets
                // the recorded mass.
                if (body.m_nodes[node].m_im <= 0.0f)
                    body.setMass(node, attachments[a].mass);
            }
            else
            {
                btAlignedObjectArray<btSoftBody::Anchor>& anchors = body.m_anchors;
                // Going backwards, the anchor swapped into the gap is one already looked at, so
                // none is missed. Clearing m_battach first lets the particle be attached or split
                // again.
                for (int i = anchors.size() - 1; i >= 0; --i)
                {
                    if (anchors[i].m_node != &body.m_nodes[node] || anchors[i].m_body != attachments[a].body)
                        continue;
                    anchors[i].m_node->m_battach = 0;
                    anchors.swap(i, anchors.size() - 1);
                    anchors.pop_back();
                }
            }
            attachments[a] = attachments.back();
            attachments.pop_back();
            return;
        }
    };
    // The factor is a ratio and the slack a share of the length: at 1.5 the slack is 0.5, so a
    // particle with a shortest link of 0.2 comes loose more than 0.1 from its anchor.
    const btScalar slack = m_Desc.attachmentTearFactor - 1;
    // Collected first and released afterwards, because release reorders the attachments that this
    // loop is walking.
    std::vector<int> strayed;
    for (const Native::TearableAttachment& attachment : attachments)
    {
        if (attachment.body == nullptr)
            continue;
        const btAlignedObjectArray<btSoftBody::Anchor>& anchors = body.m_anchors;
        // A particle that is only carried has no anchor, so nothing is found for it here and the
        // link test below decides.
        for (int i = 0; i < anchors.size(); ++i)
        {
            if (anchors[i].m_node != &body.m_nodes[attachment.node] || anchors[i].m_body != attachment.body)
                continue;
            const btVector3 held = attachment.body->getWorldTransform() * anchors[i].m_local;
            if ((anchors[i].m_node->m_x - held).length() > attachment.shortestLink * slack)
                strayed.push_back(attachment.node);
        }
    }
    for (const int node : strayed)
        release(node);
    for (int l = 0; l < body.m_links.size() && !attachments.empty(); ++l)
    {
        const btSoftBody::Link& link = body.m_links[l];
        if (link.m_bbending || link.m_rl <= 0.0f)
            continue;
        if ((link.m_n[1]->m_x - link.m_n[0]->m_x).length() <= link.m_rl * m_Desc.attachmentTearFactor)
            continue;
        // Subtracting the start of the node array from a node's address gives its index, the form
        // in which attachments name particles.
        release(int(link.m_n[0] - &body.m_nodes[0]));
        release(int(link.m_n[1] - &body.m_nodes[0]));
    }
}

// Particles closer than the self-collision thickness are pushed apart to it, their approach stopped;
// pairs that lay that close in the rest shape (neighbours) are left to the links. A grid of cells the
// size of the thickness finds the pairs.
void Cloth::CollideWithItself()
{
    if (!m_InWorld || (m_Desc.flags & kClothSelfCollision) == 0)
        return;
    btSoftBody& body = *m_Native->body;
    const btScalar thickness = m_Desc.selfCollisionThickness;
    const btScalar inverseCell = 1 / thickness;
    const std::vector<btVector3>& rest = m_Native->restPositions;
    std::vector<std::pair<uint64_t, int>>& cells = m_Native->cells;
    // Cells lie strictly between -2^20 and 2^20, so each coordinate has its own 21-bit value and
    // three fit a 64-bit key. A neighbour step that reaches either limit gives a value no stored
    // particle has, and finds nothing.
    constexpr btScalar kLargestCell = 1 << 20;
    const auto cellOf = [&](const btVector3& x, int64_t (&cell)[3]) {
        for (int axis = 0; axis < 3; ++axis)
        {
            const btScalar c = std::floor(x[axis] * inverseCell);
            // Written as a negated comparison so that NaN is turned away too; converting NaN or a
            // huge value to an integer would be undefined. Such particles take no part in the
            // pass.
            if (!(std::fabs(c) < kLargestCell))
                return false;
            cell[axis] = int64_t(c);
        }
        return true;
    };
    // The mask keeps the low 21 bits, so a negative cell also fits its field: -1 becomes 0x1FFFFF.
    const auto keyOf = [](int64_t x, int64_t y, int64_t z) {
        return (uint64_t(x) & 0x1FFFFF) << 42 | (uint64_t(y) & 0x1FFFFF) << 21 | (uint64_t(z) & 0x1FFFFF);
    };
    cells.clear();
    const int count = std::min(body.m_nodes.size(), int(rest.size()));
    for (int i = 0; i < count; ++i)
    {
        int64_t cell[3];
        if (cellOf(body.m_nodes[i].m_x, cell))
            cells.push_back({keyOf(cell[0], cell[1], cell[2]), i});
    }
    // The search by key below needs sorted entries, and sorting also puts the particles of one
    // cell side by side.
    std::sort(cells.begin(), cells.end());
    const btScalar thickness2 = thickness * thickness;
    for (int i = 0; i < count; ++i)
    {
        int64_t cell[3];
        if (!cellOf(body.m_nodes[i].m_x, cell))
            continue;
        // Cells are as wide as the thickness, so two particles closer than that are at most one
        // cell apart on each axis. With a thickness of 0.1, x values of 0.09 and 0.11 fall in
        // cells 0 and 1.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz)
                {
                    const uint64_t key = keyOf(cell[0] + dx, cell[1] + dy, cell[2] + dz);
                    // Particle indices start at 0, so the pair of the key and 0 sorts no later
                    // than the cell's first entry.
                    auto at = std::lower_bound(cells.begin(), cells.end(), std::pair<uint64_t, int>{key, 0});
                    for (; at != cells.end() && at->first == key; ++at)
                    {
                        const int j = at->second;
                        // Taking only higher indices handles each pair once and keeps a particle
                        // from meeting itself.
                        if (j <= i || (rest[size_t(i)] - rest[size_t(j)]).length2() < thickness2)
                            continue;
                        btSoftBody::Node& a = body.m_nodes[i];
                        btSoftBody::Node& b = body.m_nodes[j];
                        const btScalar weights = a.m_im + b.m_im;
                        btVector3 apart = b.m_x - a.m_x;
                        const btScalar distance2 = apart.length2();
                        // Two pinned particles have a weight sum of 0; they cannot move, and the
                        // divisions below would fail.
                        if (weights <= 0 || distance2 >= thickness2)
                            continue;
                        const btScalar distance = std::sqrt(distance2);
                        // Particles in the same spot have no direction between them, so they are
                        // parted along y.
                        apart = distance > 1e-6f ? apart / distance : btVector3(0, 1, 0);
                        // The gap is shared by inverse mass, so the lighter particle moves further
                        // and a pinned one stays. With a thickness of 0.1, a distance of 0.06 and
                        // inverse masses of 1 and 3, push is 0.01: a moves 0.01 and b moves 0.03,
                        // which closes the 0.04.
                        const btScalar push = (thickness - distance) / weights;
                        a.m_x -= apart * (push * a.m_im);
                        b.m_x += apart * (push * b.m_im);
                        // Negative while the two draw closer. With inverse masses of 1 and a
                        // relative speed of -4 this is -2, so each changes by 2 and the approach
                        // ends at 0. Particles already moving apart keep their speeds.
                        const btScalar approach = (b.m_v - a.m_v).dot(apart) / weights;
                        if (approach < 0)
                        {
                            a.m_v += apart * (approach * a.m_im);
                            b.m_v -= apart * (approach * b.m_im);
                        }
                    }
                }
    }
}

// Must run while the actor's body still exists, as the records dropped here hold plain pointers to
// it. Attachments to an actor that is not dynamic hold no body, so there is nothing to drop and
// their particles stay pinned.
void Cloth::ForgetActor(const Actor& actor)
{
    if (!actor.IsDynamic())
        return;
    const btRigidBody* rigid = actor.m_Native->Body();
    std::erase_if(m_Native->tearableAttachments,
                  [rigid](const Native::TearableAttachment& attachment) { return attachment.body == rigid; });
    // Particles carried by the body are let go with their mass.
    btSoftBody& body = *m_Native->body;
    std::erase_if(m_Native->carried, [&](const Native::CarriedParticle& particle) {
        if (particle.body != rigid)
            return false;
        // The mass goes back before the record is erased, since the matching tearable attachment,
        // the other place that held it, is already gone.
        body.setMass(particle.node, particle.mass);
        return true;
    });
    btAlignedObjectArray<btSoftBody::Anchor>& anchors = m_Native->body->m_anchors;
    for (int i = anchors.size() - 1; i >= 0; --i)
    {
        if (anchors[i].m_body != rigid)
            continue;
        anchors[i].m_node->m_battach = 0;
        anchors.swap(i, anchors.size() - 1);
        anchors.pop_back();
    }
}

// Sleeping takes the body out of the world, so the particles stay where they are and the passes
// that test m_InWorld return at once.
void Cloth::PutToSleep()
{
    m_Sleeping = true;
    UpdateSimulated();
}

// The argument has no effect.
void Cloth::WakeUp(float)
{
    m_Sleeping = false;
    UpdateSimulated();
}

void Cloth::SetExternalAcceleration(const Vec3& acceleration)
{
    if (Refuse(!IsValid(acceleration), "Cloth acceleration is not valid"))
        return;
    m_ExternalAcceleration = acceleration;
}

// Must run before each solver step, because the solver uses up the forces in m_f and clears them.
void Cloth::ApplyExternalAcceleration(float)
{
    if (!m_InWorld)
        return;
    // The solver divides the pressure by the enclosed volume: a flat or open cloth encloses none and
    // would be thrown to non-finite positions, so pressure acts only while there is a volume.
    if ((m_Desc.flags & kClothPressure) != 0)
    {
        btSoftBody& body = *m_Native->body;
        body.m_cfg.kPR = std::fabs(body.getVolume()) > 1e-6f ? m_Desc.pressure : 0.0f;
    }
    // The world pulls every soft body down; a cloth without gravity is held up against it.
    btVector3 acceleration = ToBt(m_ExternalAcceleration);
    // With a world gravity of (0,-9.81,0) this adds 9.81 upwards, which cancels the pull the
    // solver applies.
    if ((m_Desc.flags & kClothGravity) == 0)
        acceleration -= m_Scene->m_Native->world.getWorldInfo().m_gravity;
    if (acceleration.isZero())
        return;
    btSoftBody& body = *m_Native->body;
    for (int i = 0; i < body.m_nodes.size(); ++i)
    {
        btSoftBody::Node& node = body.m_nodes[i];
        // The solver multiplies a force by the inverse mass, so dividing by it gives every free
        // particle the same acceleration: at an inverse mass of 0.5, an acceleration of 10 needs a
        // force of 20. Pinned particles are passed over, which also avoids dividing by 0.
        if (node.m_im > 0.0f)
            node.m_f += acceleration / node.m_im;
    }
}

namespace
{
// Null or too few entries clear the target and count as success, so that is how a caller removes
// constraints; surplus entries are ignored. For 10 particles, 8 entries clear and 12 copy the
// first 10. All entries are checked before the copy, so a bad one leaves the old constraints in
// place.
template<class T>
bool CopyConstraints(const T* source, uint32_t count, uint32_t particles, std::vector<T>& target, bool (*valid)(const T&))
{
    if (source == nullptr || count < particles)
    {
        target.clear();
        return true;
    }
    for (uint32_t i = 0; i < particles; ++i)
        if (!valid(source[i]))
            return false;
    target.assign(source, source + particles);
    return true;
}

bool ValidVector(const Vec3& v) { return IsValid(v); }
// Only finiteness is asked for, because KeepConstraints takes a radius or maximum distance of 0 or
// less as that limit being off.
bool ValidCoefficient(const ClothConstraintCoefficient& c)
{
    return std::isfinite(c.maxDistance) && std::isfinite(c.maxDistanceBias) && std::isfinite(c.collisionSphereRadius) &&
           std::isfinite(c.collisionSphereDistance);
}
}

// The count is measured against the current particles, torn ones included. Clearing the positions
// switches off the whole constraint pass, which needs both positions and coefficients.
void Cloth::SetConstraintPositions(const Vec3* positions, uint32_t count)
{
    Refuse(!CopyConstraints(positions, count, GetNumberOfParticles(), m_ConstraintPositions, &ValidVector),
           "Cloth constraint positions are not valid");
}

void Cloth::SetConstraintNormals(const Vec3* normals, uint32_t count)
{
    Refuse(!CopyConstraints(normals, count, GetNumberOfParticles(), m_ConstraintNormals, &ValidVector),
           "Cloth constraint normals are not valid");
}

void Cloth::SetConstraintCoefficients(const ClothConstraintCoefficient* coefficients, uint32_t count)
{
    Refuse(!CopyConstraints(coefficients, count, GetNumberOfParticles(), m_ConstraintCoefficients, &ValidCoefficient),
           "Cloth constraint coefficients are not valid");
}

// The collision sphere is handled first and the maximum distance second, so the distance wins
// where both cannot be met. Normals are optional, and without them the sphere is left out. Each
// limit moves the particle to its surface and removes only the speed that leads across it, so
// sliding along it goes on.
void Cloth::KeepConstraints()
{
    if (!m_InWorld || m_ConstraintPositions.empty() || m_ConstraintCoefficients.empty())
        return;
    btSoftBody& body = *m_Native->body;
    const bool haveNormals = !m_ConstraintNormals.empty();
    for (int i = 0; i < body.m_nodes.size(); ++i)
    {
        btSoftBody::Node& node = body.m_nodes[i];
        if (node.m_im <= 0.0f)
            continue;
        // Particles made by tearing have no constraints.
        if (size_t(i) >= m_ConstraintCoefficients.size() || size_t(i) >= m_ConstraintPositions.size() ||
            (haveNormals && size_t(i) >= m_ConstraintNormals.size()))
            continue;
        const ClothConstraintCoefficient& c = m_ConstraintCoefficients[size_t(i)];
        const btVector3 anchor = ToBt(m_ConstraintPositions[size_t(i)]);
        // Out of the collision sphere, pushed out along the line from its centre.
        if (haveNormals && c.collisionSphereRadius > 0.0f)
        {
            btVector3 normal = ToBt(m_ConstraintNormals[size_t(i)]);
            if (normal.length2() > 1e-12f)
            {
                normal.normalize();
                // The sphere lies behind the constraint position, against the normal. For a
                // position at the origin, a normal along y, a distance of 0.1 and a radius of 1,
                // the centre is at y = -1.1 and the top at y = -0.1.
                const btVector3 center = anchor - normal * (c.collisionSphereDistance + c.collisionSphereRadius);
                btVector3 out = node.m_x - center;
                const btScalar distance = out.length();
                if (distance < c.collisionSphereRadius)
                {
                    // A particle at the very centre has no direction of its own and leaves along
                    // the normal.
                    out = distance > 1e-6f ? out / distance : normal;
                    node.m_x = center + out * c.collisionSphereRadius;
                    const btScalar inward = node.m_v.dot(out);
                    if (inward < 0)
                        node.m_v -= out * inward;
                }
            }
        }
        // Within the maximum distance of the constraint position.
        if (c.maxDistance > 0.0f)
        {
            btVector3 away = node.m_x - anchor;
            const btScalar distance = away.length();
            if (distance > c.maxDistance)
            {
                // No test for 0 is needed, as the distance is greater than a maximum that is
                // itself above 0.
                away /= distance;
                node.m_x = anchor + away * c.maxDistance;
                const btScalar outward = node.m_v.dot(away);
                if (outward > 0)
                    node.m_v -= away * outward;
            }
        }
    }
}

// Moves the first count particles and leaves the others alone; a count past the end is cut. All
// positions are checked before one is written, so a refused call changes nothing.
void Cloth::SetPositions(const Vec3* positions, uint32_t count)
{
    if (positions == nullptr)
        return;
    btSoftBody& body = *m_Native->body;
    count = std::min(count, uint32_t(body.m_nodes.size()));
    for (uint32_t i = 0; i < count; ++i)
    {
        if (Refuse(!std::isfinite(positions[i].x) || !std::isfinite(positions[i].y) || !std::isfinite(positions[i].z),
                   "Cloth positions are not valid"))
            return;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        btSoftBody::Node& node = body.m_nodes[int(i)];
        // The previous position m_q is set along with the current one, and speed and force are
        // cleared, so the jump is not taken for motion.
        node.m_x = node.m_q = ToBt(positions[i]);
        node.m_v.setZero();
        node.m_f.setZero();
    }
    body.updateBounds();
}

// Grows as the cloth tears, so callers should ask again rather than keep the mesh's point count.
uint32_t Cloth::GetNumberOfParticles() const { return uint32_t(m_Native->body->m_nodes.size()); }

// An index past the end gives a default Vec3.
Vec3 Cloth::GetPosition(uint32_t particle) const
{
    const btSoftBody& body = *m_Native->body;
    return particle < uint32_t(body.m_nodes.size()) ? FromBt(body.m_nodes[int(particle)].m_x) : Vec3{};
}

// Each buffer may be null and is filled only up to its room, and each count tells how much was
// written, or 0 when its buffer is null. Normals have no limit of their own: they share the count
// of the positions, so their buffer needs maxVertices entries.
void Cloth::WriteMeshData()
{
    const ClothMeshData& data = m_Desc.meshData;
    const btSoftBody& body = *m_Native->body;
    const uint32_t count = std::min(uint32_t(body.m_nodes.size()), data.maxVertices);
    for (uint32_t i = 0; i < count; ++i)
    {
        const btSoftBody::Node& node = body.m_nodes[int(i)];
        if (data.positions != nullptr)
            data.positions[i] = FromBt(node.m_x);
        if (data.normals != nullptr)
            data.normals[i] = FromBt(node.m_n);
    }
    if (data.numVertices != nullptr)
        *data.numVertices = data.positions != nullptr ? count : 0;
    const std::vector<uint16_t>& triangles = m_Native->triangles;
    // The room is rounded down to whole triangles: space for 10 indices takes 9.
    const uint32_t indices = std::min(uint32_t(triangles.size()), data.maxIndices / 3 * 3);
    if (data.indices != nullptr)
        std::copy(triangles.begin(), triangles.begin() + indices, data.indices);
    if (data.numIndices != nullptr)
        *data.numIndices = data.indices != nullptr ? indices : 0;
    const uint32_t parents = std::min(uint32_t(m_Native->parents.size()), data.maxParentIndices);
    if (data.parentIndices != nullptr)
        std::copy_n(m_Native->parents.begin(), parents, data.parentIndices);
    if (data.numParentIndices != nullptr)
        *data.numParentIndices = data.parentIndices != nullptr ? parents : 0;
}

// Splits particles at links stretched past the tear factor. A position buffer is required because
// its maxVertices is the limit on particles.
void Cloth::Tear()
{
    if (!m_InWorld || (m_Desc.flags & kClothTearable) == 0 || m_Desc.meshData.positions == nullptr)
        return;
    btSoftBody& body = *m_Native->body;
    // New particles go into the spare room of the receive buffer; indices are 16-bit.
    const int room = int(std::min<uint32_t>(m_Desc.meshData.maxVertices, 65535u));
    // Counted before the loop, so links that splitting adds wait for the next call. Splitting may
    // also move the link array, so link must not be used after SplitParticle.
    const int links = body.m_links.size();
    for (int l = 0; l < links && body.m_nodes.size() < room; ++l)
    {
        const btSoftBody::Link& link = body.m_links[l];
        if (link.m_bbending || link.m_rl <= 0.0f)
            continue;
        if ((link.m_n[1]->m_x - link.m_n[0]->m_x).length() <= link.m_rl * m_Desc.tearFactor)
            continue;
        // Pinned and anchored particles stay whole: the free end is split.
        const auto splittable = [](const btSoftBody::Node& n) { return n.m_im > 0.0f && n.m_battach == 0; };
        int split = int(link.m_n[0] - &body.m_nodes[0]);
        int other = int(link.m_n[1] - &body.m_nodes[0]);
        // The first end is preferred and the second tried if the first is held; a link held at
        // both ends is left whole.
        if (!splittable(body.m_nodes[split]))
            std::swap(split, other);
        if (!splittable(body.m_nodes[split]))
            continue;
        SplitParticle(split, other);
    }
}

// Opens a crack through one particle, square to the overstretched link. A second particle is made
// at the same spot, and the faces on the link's far side go over to it. The rest of the cloth then
// has to follow in order: faces first, then links, as the links are sorted by the faces around
// each half.
void Cloth::SplitParticle(int split, int other)
{
    btSoftBody& body = *m_Native->body;
    const btVector3 origin = body.m_nodes[split].m_x;
    const btVector3 towards = body.m_nodes[other].m_x - origin;
    // The faces around the particle on the far side of the crack (the side of the other end) move to
    // the new particle.
    std::vector<int> moved;
    int kept = 0;
    for (int f = 0; f < body.m_faces.size(); ++f)
    {
        const btSoftBody::Face& face = body.m_faces[f];
        int corner = -1;
        for (int c = 0; c < 3; ++c)
            if (face.m_n[c] == &body.m_nodes[split])
                corner = c;
        if (corner < 0)
            continue;
        const btVector3 centre = (face.m_n[0]->m_x + face.m_n[1]->m_x + face.m_n[2]->m_x) / 3;
        // The sign tells the side. With the particle at the origin and towards along x, a face
        // centred at (0.3,0.2,0) moves and one at (-0.3,0.2,0) stays; a face exactly on the plane
        // stays too.
        if ((centre - origin).dot(towards) > 0)
            moved.push_back(f * 3 + corner);
        else
            ++kept;
    }
    // When all the faces lie on one side, a second particle would separate nothing, so the cloth
    // is left as it is.
    if (moved.empty() || kept == 0)
        return;
    // Adding a node past the reserved room would move the array that links, faces and anchors
    // point into.
    if (body.m_nodes.size() >= body.m_nodes.capacity())
        return;
    const btSoftBody::Node old = body.m_nodes[split];
    // Adding nodes and links asks the body to recompute its rest lengths from the current, stretched
    // shape; the rest lengths are kept and only the link constants are refreshed.
    const bool pending = body.m_bUpdateRtCst;
    // The new particle gets the old one's mass. The division needs a particle that is not pinned,
    // which the splittable test in Tear ensures.
    body.appendNode(old.m_x, 1 / old.m_im);
    const int added = body.m_nodes.size() - 1;
    btSoftBody::Node& node = body.m_nodes[added];
    node.m_q = old.m_q;
    node.m_v = old.m_v;
    node.m_n = old.m_n;
    // The parent is the particle just split, which may itself come from tearing: if 3 gives 20 and
    // 20 gives 21, the parent of 21 is 20, and the mesh's own point is reached by following the
    // chain.
    m_Native->parents.push_back(uint16_t(split));
    // Both halves share one rest position, so their rest distance is 0 and CollideWithItself does
    // not push them apart.
    m_Native->restPositions.push_back(m_Native->restPositions[size_t(split)]);
    // Each entry packs a face and its corner: face 4, corner 2 is 14, and 14 / 3 and 14 % 3 give
    // them back. The solver's face and the triangle handed out change together, so the mesh the
    // caller draws opens along the same crack.
    for (const int entry : moved)
    {
        body.m_faces[entry / 3].m_n[entry % 3] = &node;
        m_Native->triangles[m_Native->faceTriangle[size_t(entry / 3)] + uint32_t(entry % 3)] = uint16_t(added);
    }
    // Links follow the faces they border: to the new particle when only moved faces hold their other end,
    // to both when faces on both sides do; bending links go by the side their other end lies on.
    const auto inFaces = [&](int neighbour, int owner) {
        // Relies on the faces having been moved already, so that the old and the new particle each
        // appear only in the faces on their own side.
        for (int f = 0; f < body.m_faces.size(); ++f)
        {
            const btSoftBody::Face& face = body.m_faces[f];
            bool hasOwner = false, hasNeighbour = false;
            for (int c = 0; c < 3; ++c)
            {
                hasOwner |= face.m_n[c] == &body.m_nodes[owner];
                hasNeighbour |= face.m_n[c] == &body.m_nodes[neighbour];
            }
            if (hasOwner && hasNeighbour)
                return true;
        }
        return false;
    };
    // Taken before the loop, because the twins appended below are already complete.
    const int links = body.m_links.size();
    for (int l = 0; l < links; ++l)
    {
        btSoftBody::Link& link = body.m_links[l];
        const int end = link.m_n[0] == &body.m_nodes[split] ? 0 : link.m_n[1] == &body.m_nodes[split] ? 1 : -1;
        if (end < 0)
            continue;
        const int neighbour = int(link.m_n[1 - end] - &body.m_nodes[0]);
        const bool onNew = inFaces(neighbour, added);
        const bool onOld = inFaces(neighbour, split);
        // The neighbour lies on the crack line, with faces on both sides, so each side needs its
        // own link along that edge.
        if (onNew && onOld)
        {
            // Copied by value because appendLink may move the array, after which link would no
            // longer be valid. The twin takes its rest length and bending mark from the copy.
            const btSoftBody::Link copy = link;
            body.appendLink(l);
            btSoftBody::Link& twin = body.m_links[body.m_links.size() - 1];
            twin = copy;
            twin.m_n[end] = &body.m_nodes[added];
        }
        else if (onNew || (!onOld && (body.m_nodes[neighbour].m_x - origin).dot(towards) > 0))
            link.m_n[end] = &body.m_nodes[added];
    }
    body.m_bUpdateRtCst = pending;
    // Works from the stored rest lengths and the particles' masses, so the twins and the links
    // with a changed end are ready for the next step without being measured again.
    body.updateLinkConstants();
}
}
