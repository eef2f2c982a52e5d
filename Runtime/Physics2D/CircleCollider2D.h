#pragma once

// A circle in the collider's local plane: one Box2D circle whose radius follows the larger of the
// transform's lossy x and y scale.

#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DClassList.h"

class CircleCollider2D : public Collider2D
{
public:
    VORNA_ENGINE_CLASS(CircleCollider2D)

    explicit CircleCollider2D(MemoryLabel label);
    ~CircleCollider2D() override {}
    void ResetToDefaults() override;
    // Fits the renderer's bounds; without them (or a game object) radius 0.5 at (0, 0).
    void ResetFromContext() override;
    // Radius into [0.0001, 1000000]; a non-finite centre becomes (0, 0).
    void CheckConsistency() override;
    int GetClassID() const override { return kClassID; }
    void Create(const Rigidbody2D* ignored) override;

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    const Vector2f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector2f& center);

private:
    float m_Radius = 0.0f;
    Physics2DVector m_Center;
};
