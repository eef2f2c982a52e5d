/*
 * Ties a MaterialDesc to an index fixed at construction: the description can be replaced as a
 * whole, while the index has no setter. The constructor is private, so creation goes through the
 * friend Scene.
 */
#pragma once

// A surface material of a physics scene, by index.

#include "Platform/Physics/PhysicsTypes.h"

#include <memory>
#include <vector>

namespace physics
{
class Material
{
public:
    uint16_t GetMaterialIndex() const { return m_Index; }
    void LoadFromDesc(const MaterialDesc& desc) { m_Desc = desc; }
    void SaveToDesc(MaterialDesc& desc) const { desc = m_Desc; }
    const MaterialDesc& GetDesc() const { return m_Desc; }

private:
    friend class Scene;
    friend struct std::default_delete<Material>;
    Material(uint16_t index, const MaterialDesc& desc) : m_Index(index), m_Desc(desc) {}
    uint16_t m_Index;
    MaterialDesc m_Desc;
};
}
