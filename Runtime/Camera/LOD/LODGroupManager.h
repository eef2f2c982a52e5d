#pragma once

#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>
#include <vector>

class LODGroup;

// One registered group as the per-camera selection reads it.
struct LODGroupEntry
{
    static constexpr int kMaxLODLevels = 8;

    Vector3f worldReferencePoint{0.0f, 0.0f, 0.0f};
    float cullDistanceSquared = 0.0f;
    // Distance i = world size / the screen-relative height of level i.
    float distances[kMaxLODLevels] = {};
    int levelCount = 0;
    // 0 when the group has no cross-fade band.
    float fadeDistance = 0.0f;
    LODGroup* group = nullptr;
};

// What culling knows of the camera for the LOD selection.
struct CameraLODParameters
{
    Vector3f position{0.0f, 0.0f, 0.0f};
    float fieldOfView = 60.0f;
    bool orthographic = false;
    float orthographicSize = 5.0f;
};

// The enabled LOD groups as a flat array of entries; entry 0 is never a group's, so that index 0 can
// stand for a disabled group. Installs the quality settings' LOD bias and maximum level while it exists.
// Main thread only.
class LODGroupManager
{
public:
    LODGroupManager();
    ~LODGroupManager();

    void AddGroup(LODGroup& group, const Vector3f& worldReferencePoint, float worldSize);
    void UpdateGroup(int index, LODGroup& group, const Vector3f& worldReferencePoint, float worldSize);
    void SetReferencePoint(int index, const Vector3f& worldReferencePoint);
    // Moves the last entry into the group's slot; its group and renderers follow.
    void RemoveGroup(LODGroup& group);

    // A mask of the levels to draw and a fade factor per entry (both sized to the entry count).
    void CalculateLODMasks(const CameraLODParameters& camera, std::vector<uint8_t>& masks,
                           std::vector<float>& fades) const;

    int GetEntryCount() const { return static_cast<int>(m_Entries.size()); }
    const LODGroupEntry& GetEntry(int index) const { return m_Entries[static_cast<size_t>(index)]; }
    float GetLODBias() const { return m_LODBias; }
    int GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    void SetLODSettings(float bias, int maximumLevel);

private:
    std::vector<LODGroupEntry> m_Entries;
    float m_LODBias = 1.0f;
    int m_MaximumLODLevel = 0;
};

LODGroupManager* GetLODGroupManagerPtr();
void CreateLODGroupManager();
void ReleaseLODGroupManager();
