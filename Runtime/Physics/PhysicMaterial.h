#pragma once

// The surface of 3D colliders: friction, bounciness, how two surfaces combine them, and an optional
// second friction direction. Each applied material owns one kit material in the main scene; colliders
// refer to it by its kit material index. Main thread only.

#include "Runtime/Physics/PhysicsClassList.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/NamedObject.h"

#include <cstdint>

namespace physics
{
class Material;
struct MaterialDesc;
}

class PhysicMaterial : public NamedObject
{
public:
    VORNA_ENGINE_CLASS(PhysicMaterial)
    // The flag bit of a kit material with anisotropic friction.
    static constexpr uint32_t kAnisotropicFlag = 1;

    explicit PhysicMaterial(MemoryLabel label);
    ~PhysicMaterial() override;
    bool ReleaseBeforeDestroy() override;
    // Creates the kit material, or updates it in place so that its index stays.
    void PostLoad(int awakeMode) override;
    void ResetToDefaults() override;
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    void UpdateAnisotropy();
    // Loads the main scene's material 0 with this material's complete description.
    void CopyToDefaultMaterial();
    // -1 until the kit material exists; colliders use the low 16 bits.
    int32_t GetMaterialIndex() const { return m_MaterialIndex; }
    physics::Material* GetKitMaterial() const { return m_Material; }
    // Before the main scene is replaced: saves the kit material's description and releases it.
    void DetachFromScene(physics::MaterialDesc& saved);
    // After: makes the saved material in the new main scene and applies the fields again. A material
    // the scene refuses is reported and takes index 0.
    void AttachToScene(const physics::MaterialDesc& saved);

    float GetDynamicFriction() const { return m_DynamicFriction; }
    void SetDynamicFriction(float value) { m_DynamicFriction = value; }
    float GetStaticFriction() const { return m_StaticFriction; }
    void SetStaticFriction(float value) { m_StaticFriction = value; }
    float GetBounciness() const { return m_Bounciness; }
    void SetBounciness(float value) { m_Bounciness = value; }
    int GetFrictionCombine() const { return m_FrictionCombine; }
    void SetFrictionCombine(int mode) { m_FrictionCombine = mode; }
    int GetBounceCombine() const { return m_BounceCombine; }
    void SetBounceCombine(int mode) { m_BounceCombine = mode; }
    const Vector3f& GetFrictionDirection2() const { return m_FrictionDirection2; }
    void SetFrictionDirection2(const Vector3f& direction) { m_FrictionDirection2 = PhysicsVector3(direction.x, direction.y, direction.z); }
    float GetDynamicFriction2() const { return m_DynamicFriction2; }
    void SetDynamicFriction2(float value) { m_DynamicFriction2 = value; }
    float GetStaticFriction2() const { return m_StaticFriction2; }
    void SetStaticFriction2(float value) { m_StaticFriction2 = value; }

private:
    void ReleaseKitMaterial();

    float m_DynamicFriction;
    float m_StaticFriction;
    float m_Bounciness;
    int m_FrictionCombine;
    int m_BounceCombine;
    PhysicsVector3 m_FrictionDirection2;
    float m_DynamicFriction2;
    float m_StaticFriction2;
    physics::Material* m_Material = nullptr;
    int32_t m_MaterialIndex = -1;
};
