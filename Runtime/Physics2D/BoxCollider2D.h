#pragma once

// A rectangle in the collider's local plane that becomes one convex Box2D polygon in the owning
// body's frame; rotation and non-uniform scale of the hierarchy make it a parallelogram.

#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DClassList.h"

class BoxCollider2D : public Collider2D
{
public:
    VORNA_ENGINE_CLASS(BoxCollider2D)

    explicit BoxCollider2D(MemoryLabel label);
    ~BoxCollider2D() override {}
    void ResetToDefaults() override;
    // Fits the renderer's bounds; without them (or a game object) size (1, 1) at (0, 0).
    void ResetFromContext() override;
    // A non-finite size becomes (1, 1), each component at least 0.0001; a non-finite centre (0, 0).
    void CheckConsistency() override;
    int GetClassID() const override { return kClassID; }
    void Create(const Rigidbody2D* ignored) override;

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    const Vector2f& GetSize() const { return m_Size; }
    // Each component at least 0.0001; rebuilds unless unchanged.
    void SetSize(const Vector2f& size);
    const Vector2f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector2f& center);

private:
    Physics2DVector m_Size;
    Physics2DVector m_Center;
};
