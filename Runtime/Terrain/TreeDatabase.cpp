/*
 * Keeps the tree data of a terrain in usable form: it turns the prefab of each tree prototype into
 * a record of mesh, materials and sizes, and checks the placed trees against the prototype list.
 * RefreshPrototypes drops the old records, fills new ones through Set and SetMaterial, and then
 * notifies the users of the terrain data. Records sit at the same index as their prototypes, and a
 * placed tree refers to both by that index. Each record owns private copies of the prefab's
 * materials, held by instance ID with 0 for none, and destroys them when it goes away.
 */
#include "Runtime/Terrain/TerrainData.h"

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshesClassList.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace
{

Material* ResolveTreeMaterial(int32_t id)
{
    return PPtr<Material>::Resolve(id);
}

// Clears the ID after destroying the object, so a second call on the same entry finds nothing to
// destroy.
void DestroyTreeMaterial(int32_t& id)
{
    if (Material* material = ResolveTreeMaterial(id))
        DestroySingleObject(material);
    id = 0;
}
}

// The members start out empty, so the DestroyMaterials call inside the assignment has nothing to
// do here.
TreeDatabase::Prototype::Prototype(Prototype&& other) noexcept
{
    *this = std::move(other);
}

TreeDatabase::Prototype& TreeDatabase::Prototype::operator=(Prototype&& other) noexcept
{
    // Without this test a self-move would destroy the record's own materials before moving them.
    if (this == &other)
        return *this;
    // The copies held so far belong to this record alone; once the lists are overwritten their IDs
    // would be lost.
    DestroyMaterials();
    prefab = other.prefab;
    mesh = other.mesh;
    halfOverCutoff = std::move(other.halfOverCutoff);
    materials = std::move(other.materials);
    materialColors = std::move(other.materialColors);
    imposterMaterials = std::move(other.imposterMaterials);
    // Ownership of the copies has moved here. The source must hold no IDs, or its destructor would
    // destroy materials that this record now uses.
    other.materials.clear();
    other.imposterMaterials.clear();
    treeHeight = other.treeHeight;
    treeVisibleHeight = other.treeVisibleHeight;
    treeWidth = other.treeWidth;
    treeAspectRatio = other.treeAspectRatio;
    bounds = other.bounds;
    bendFactor = other.bendFactor;
    return *this;
}

TreeDatabase::Prototype::~Prototype()
{
    DestroyMaterials();
}

void TreeDatabase::Prototype::DestroyMaterials()
{
    for (int32_t& id : materials)
        DestroyTreeMaterial(id);
    for (int32_t& id : imposterMaterials)
        DestroyTreeMaterial(id);
}

// Gives null for a slot outside the list as well as for an ID that resolves to nothing, so callers
// test the result instead of the range.
Material* TreeDatabase::Prototype::GetMaterial(int slot) const
{
    return slot >= 0 && size_t(slot) < materials.size() ? ResolveTreeMaterial(materials[size_t(slot)]) : nullptr;
}

Material* TreeDatabase::Prototype::GetImposterMaterial(int slot) const
{
    return slot >= 0 && size_t(slot) < imposterMaterials.size() ? ResolveTreeMaterial(imposterMaterials[size_t(slot)])
                                                                : nullptr;
}

// Replaces both copies of one slot: the mesh material keeps the source's shader, the imposter copy
// gets the shader's "BillboardShader" dependency. False means that no such shader was found; the
// new copies stay in place even then, and Set turns the result into a warning. A slot out of range
// changes nothing and returns true, so it raises no warning.
bool TreeDatabase::Prototype::SetMaterial(int slot, Material& source)
{
    if (slot < 0 || size_t(slot) >= materials.size())
        return true;
    static const KeptPropertyName kColor("_Color"), kCutoff("_Cutoff"), kHalfOverCutoff("_HalfOverCutoff"),
        kBendTree("_TerrainEngineBendTree");
    const size_t i = size_t(slot);
    if (source.HasProperty(kColor))
    {
        const Vector4f color = source.GetColor(kColor);
        materialColors[i] = ColorRGBAf(color.x, color.y, color.z, color.w);
    }
    else
        materialColors[i] = ColorRGBAf(1, 1, 1, 1);
    // Stored as half over the cut-off: a cut-off of 0.25 gives 2. A source without the property
    // keeps 1, which stands for a cut-off of 0.5. FillMeshTreeProperties divides 0.5 by this value
    // to get the cut-off back.
    halfOverCutoff[i] = 1.0f;
    if (source.HasProperty(kCutoff))
        halfOverCutoff[i] = 0.5f / source.GetFloat(kCutoff);

    DestroyTreeMaterial(materials[i]);
    DestroyTreeMaterial(imposterMaterials[i]);
    Material* copy = Material::CreateMaterialCopy(source, kHideFlagsHideAndDontSave);
    Material* imposter = Material::CreateMaterialCopy(source, kHideFlagsHideAndDontSave);
    materials[i] = copy != nullptr ? copy->GetInstanceID() : 0;
    imposterMaterials[i] = imposter != nullptr ? imposter->GetInstanceID() : 0;
    Shader* shader = imposter != nullptr ? imposter->GetShader() : nullptr;
    Shader* billboard = shader != nullptr ? shader->GetDependency("BillboardShader") : nullptr;
    if (billboard == nullptr)
        return false;
    // The imposter gets its tint, cut-off and bend here, once, while mesh trees get theirs per
    // frame from a property block. The identity bend keeps the tree upright in its imposter.
    imposter->SetShader(billboard);
    const ColorRGBAf& c = materialColors[i];
    imposter->SetColor(kColor, Vector4f(c.r, c.g, c.b, c.a));
    imposter->SetFloat(kHalfOverCutoff, halfOverCutoff[i]);
    Matrix4x4f identity;
    identity.SetIdentity();
    imposter->SetMatrix(kBendTree, identity.GetPtr());
    return true;
}

// Fills the record from the prefab. Each early return leaves the record in its place with no new
// materials, so the indices of the other prototypes do not shift and TreeRenderer makes no mesh
// renderers for it.
void TreeDatabase::Prototype::Set(const TreePrototype& prototype, const TerrainData& owner)
{
    prefab = prototype.prefab;
    GameObject* gameObject = prefab;
    if (gameObject == nullptr)
    {
        ReportError(FormatToString("A tree couldn't be loaded because the prefab is missing.\nPlease select any instance "
                                   "of the %s asset in a scene and make it reference only tree prefabs that exist.",
                                   owner.GetName())
                        .c_str(),
                    __LINE__, owner.GetInstanceID());
        return;
    }
    const std::string name = gameObject->GetName();
    auto* filter = static_cast<MeshFilter*>(gameObject->FindComponentDerivedFrom(kClassIDMeshFilter));
    auto* renderer = static_cast<Renderer*>(gameObject->FindComponentDerivedFrom(kClassIDRenderer));
    Mesh* sharedMesh = filter != nullptr ? static_cast<Mesh*>(filter->GetSharedMeshReference()) : nullptr;
    if (sharedMesh == nullptr || renderer == nullptr)
    {
        ReportWarning(("The tree " + name + " couldn't be instanced because the prefab contains no valid mesh renderer").c_str(),
                      __LINE__, gameObject->GetInstanceID());
        return;
    }
    mesh = sharedMesh;
    const int slots = renderer->GetMaterialCount();
    // All slots are checked before the first copy is made, so a prefab with a missing material
    // never leaves a half-filled list.
    for (int slot = 0; slot < slots; ++slot)
        if (static_cast<Material*>(renderer->GetMaterial(slot)) == nullptr)
        {
            ReportWarning(("The tree " + name + " couldn't be instanced because one of the materials is missing").c_str(),
                          __LINE__, gameObject->GetInstanceID());
            return;
        }
    // Must come before the lists are reassigned, since the zeros written below would drop the IDs
    // of copies still alive. SetMaterial needs the four lists at full length.
    DestroyMaterials();
    imposterMaterials.assign(size_t(slots), 0);
    materials.assign(size_t(slots), 0);
    materialColors.assign(size_t(slots), ColorRGBAf());
    halfOverCutoff.assign(size_t(slots), 0.0f);
    for (int slot = 0; slot < slots; ++slot)
        if (!SetMaterial(slot, *static_cast<Material*>(renderer->GetMaterial(slot))))
            ReportWarning(("The tree " + name +
                           " must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting will not work "
                           "correctly.")
                              .c_str(),
                          __LINE__, gameObject->GetInstanceID());

    bounds = sharedMesh->GetBounds();
    const Vector3f& c = bounds.m_Center;
    const Vector3f& e = bounds.m_Extents;
    treeHeight = e.y * 2.0f;
    treeVisibleHeight = c.y + e.y;
    // Measures from the pivot to the farthest side, not across the box, so an off-centre tree
    // still fits when turned. With centre x 0.5, centre z 0 and extents of 1, the sides lie at
    // -0.5, 1.5, -1 and 1; the farthest is 1.5 and the width 2.85.
    treeWidth = 1.9f * std::max({std::fabs(c.x - e.x), std::fabs(c.x + e.x), std::fabs(c.z - e.z), std::fabs(c.z + e.z)});
    treeAspectRatio = treeWidth / treeHeight;
    bendFactor = prototype.bendFactor;
}

// Clearing runs the record destructors and so destroys the old material copies. Renderers built
// from those records still refer to them, which is why users are told to rebuild, and only after
// all the records are filled. Without an owner the records stay at their defaults and nobody is
// notified.
void TreeDatabase::RefreshPrototypes()
{
    m_PrototypeRecords.clear();
    m_PrototypeRecords.resize(m_Prototypes.size());
    if (owner == nullptr)
        return;
    for (size_t i = 0; i < m_Prototypes.size(); ++i)
        m_PrototypeRecords[i].Set(m_Prototypes[i], *owner);
    owner->NotifyUsers(RebuildAll);
}

// Clamps positions in place to the 0 to 1 range and drops trees whose prototype index does not
// exist. The set reports each bad index once: with three prototypes, trees of index 0, 5, 5 and -1
// leave one tree and two errors, for -1 and 5.
void TreeDatabase::ValidateTrees()
{
    std::set<int> invalid;
    std::vector<TreeInstance> kept;
    kept.reserve(m_Instances.size());
    for (TreeInstance& tree : m_Instances)
    {
        tree.position.x = std::clamp(tree.position.x, 0.0f, 1.0f);
        tree.position.y = std::clamp(tree.position.y, 0.0f, 1.0f);
        tree.position.z = std::clamp(tree.position.z, 0.0f, 1.0f);
        if (tree.index < 0 || size_t(tree.index) >= m_Prototypes.size())
            invalid.insert(tree.index);
        else
            kept.push_back(tree);
    }
    // The clamped positions are already in m_Instances, so the filtered copy is needed only if a
    // tree was dropped.
    if (invalid.empty())
        return;
    m_Instances.swap(kept);
    for (int index : invalid)
        ReportError(FormatToString("Tree removed: invalid prototype index %d", index).c_str(), __LINE__);
}
