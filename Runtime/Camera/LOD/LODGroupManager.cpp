/*
 * Holds the enabled LOD groups in a dense array and picks the levels to draw for a camera. Each
 * entry turns screen-relative heights into distances once, when its group is added or updated, so
 * that the selection per camera is mostly comparisons. Indices are shared with the groups and
 * their scene nodes, which is why removal must tell the moved group its new slot. The single
 * manager is created and released with the LODGroup class, and the quality settings reach it
 * through an installed callback.
 */
#include "Runtime/Camera/LOD/LODGroupManager.h"

#include "Runtime/Camera/LOD/LODGroup.h"
#include "Runtime/Graphics/GraphicsHooks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace
{
std::unique_ptr<LODGroupManager> s_Manager;

void ApplyQualityLODSettings(float bias, int maximumLevel)
{
    if (s_Manager)
        s_Manager->SetLODSettings(bias, maximumLevel);
}

float SquaredDistance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}
}

LODGroupManager* GetLODGroupManagerPtr()
{
    return s_Manager.get();
}

void CreateLODGroupManager()
{
    if (!s_Manager)
        s_Manager = std::make_unique<LODGroupManager>();
    gLODGroupSettings.Install(&ApplyQualityLODSettings);
}

void ReleaseLODGroupManager()
{
    // The callback is withdrawn before the manager it writes to is destroyed.
    gLODGroupSettings.Install(nullptr);
    s_Manager.reset();
}

LODGroupManager::LODGroupManager()
{
    // Takes slot 0, so the first real group gets index 1.
    m_Entries.emplace_back();
}

// Groups may outlive the manager; at index -1 their later Unregister returns without looking for
// an entry.
LODGroupManager::~LODGroupManager()
{
    for (size_t i = 1; i < m_Entries.size(); ++i)
        if (LODGroup* group = m_Entries[i].group)
            group->SetManagerIndex(-1);
}

void LODGroupManager::SetLODSettings(float bias, int maximumLevel)
{
    m_LODBias = bias;
    m_MaximumLODLevel = maximumLevel;
}

void LODGroupManager::AddGroup(LODGroup& group, const Vector3f& worldReferencePoint, float worldSize)
{
    // The new entry's index is the count before it is appended.
    const int index = GetEntryCount();
    m_Entries.emplace_back();
    group.SetManagerIndex(index);
    UpdateGroup(index, group, worldReferencePoint, worldSize);
}

void LODGroupManager::UpdateGroup(int index, LODGroup& group, const Vector3f& worldReferencePoint, float worldSize)
{
    if (index <= 0 || index >= GetEntryCount())
        return;
    LODGroupEntry& entry = m_Entries[static_cast<size_t>(index)];
    // Starting from a blank entry leaves no distances or fade band from an earlier, longer level
    // list.
    entry = LODGroupEntry();
    entry.worldReferencePoint = worldReferencePoint;
    entry.group = &group;
    const std::vector<LODGroup::LOD>& lods = group.GetLODs();
    entry.levelCount = std::min(static_cast<int>(lods.size()), LODGroupEntry::kMaxLODLevels);
    float largest = 0.0f;
    for (int i = 0; i < entry.levelCount; ++i)
    {
        // A level without a positive height never ends (also keeps a zero size from giving NaN).
        const float height = lods[static_cast<size_t>(i)].screenRelativeHeight;
        entry.distances[i] = height > 0.0f ? worldSize / height : std::numeric_limits<float>::infinity();
        largest = std::max(largest, entry.distances[i]);
    }
    // The farthest end of any level, squared so that the selection can reject a group before
    // taking a root.
    entry.cullDistanceSquared = largest * largest;
    const float transition = group.GetScreenRelativeTransitionHeight();
    if (transition > 0.00001f && entry.levelCount > 0)
    {
        const float h0 = lods[0].screenRelativeHeight;
        // The extra distance over which level 0 would shrink by the transition height. Size 1,
        // height 0.6 and transition 0.1 give 1 / 0.5 - 1 / 0.6 = 0.33, and the same band serves
        // the other levels.
        entry.fadeDistance = worldSize / (h0 - transition) - worldSize / h0;
    }
}

void LODGroupManager::SetReferencePoint(int index, const Vector3f& worldReferencePoint)
{
    if (index > 0 && index < GetEntryCount())
        m_Entries[static_cast<size_t>(index)].worldReferencePoint = worldReferencePoint;
}

void LODGroupManager::RemoveGroup(LODGroup& group)
{
    const int index = group.GetManagerIndex();
    // The pointer comparison keeps a group with an outdated index from removing another group's
    // entry.
    if (index <= 0 || index >= GetEntryCount() || m_Entries[static_cast<size_t>(index)].group != &group)
        return;
    const int last = GetEntryCount() - 1;
    if (index != last)
    {
        // Filling the gap keeps the array dense: removing index 2 of 0 to 5 puts entry 5 into slot
        // 2, and its nodes must then say 2.
        m_Entries[static_cast<size_t>(index)] = m_Entries[static_cast<size_t>(last)];
        if (LODGroup* moved = m_Entries[static_cast<size_t>(index)].group)
        {
            moved->SetManagerIndex(index);
            moved->UpdateRendererNodeIndices();
        }
    }
    m_Entries.pop_back();
    group.SetManagerIndex(-1);
}

void LODGroupManager::CalculateLODMasks(const CameraLODParameters& camera, std::vector<uint8_t>& masks,
                                        std::vector<float>& fades) const
{
    const size_t count = m_Entries.size();
    // Entries skipped below keep mask 0, which selects no level.
    masks.assign(count, 0);
    fades.assign(count, 0.0f);
    const float x = camera.orthographic ? camera.orthographicSize
                                        : std::tan(camera.fieldOfView / 360.0f * 2.0f * 3.14159265f * 0.5f);
    // Scales distance so that it compares with size / height. A 60 degree view gives 2 * tan(30°)
    // = 1.155; a group of size 1 at distance 2 measures 2.31, past level 0 at 1.67 but within
    // level 1 at 3.33. A bias of 2 halves the measure, and a bias of 0 makes it 0.
    const float k = m_LODBias != 0.0f ? 2.0f * x / m_LODBias : 0.0f;
    // Levels finer than the maximum level are never chosen; a group with no coarser ones is not
    // drawn.
    const int start = std::max(m_MaximumLODLevel, 0);
    for (size_t e = 1; e < count; ++e)
    {
        const LODGroupEntry& entry = m_Entries[e];
        if (entry.levelCount <= start || start >= LODGroupEntry::kMaxLODLevels)
            continue;
        float measure;
        if (camera.orthographic)
        {
            // Size on screen does not depend on distance in an orthographic view, so the measure
            // is the same for all groups.
            measure = k;
        }
        else
        {
            const float d2 = k * k * SquaredDistance(entry.worldReferencePoint, camera.position);
            if (d2 > entry.cullDistanceSquared)
                continue;
            measure = std::sqrt(d2);
        }
        uint32_t bit = 1u << start;
        for (int i = start; i < entry.levelCount; ++i, bit <<= 1)
        {
            const float m = entry.distances[i];
            if (measure < m)
            {
                const float r = m - measure;
                if (entry.fadeDistance != 0.0f && r < entry.fadeDistance)
                {
                    // Near the end of a level the next one is drawn too, while the fade falls from
                    // 1 to 0. After the last level the extra bit names no level of the group, and
                    // for level 7 the cast drops it.
                    masks[e] = static_cast<uint8_t>(bit | (bit << 1));
                    fades[e] = r / entry.fadeDistance;
                }
                else
                {
                    masks[e] = static_cast<uint8_t>(bit);
                    fades[e] = 1.0f;
                }
                break;
            }
        }
    }
}
