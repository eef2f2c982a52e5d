#pragma once

// An open polyline in the collider's local plane. Each segment between two remaining points (points
// closer than about 0.007 to the previous one are dropped) becomes one two-sided Box2D edge fixture;
// contact pairs and queries count the collider as one. An edge contains no point.

#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DClassList.h"

#include <vector>

class EdgeCollider2D : public Collider2D
{
public:
    VORNA_ENGINE_CLASS(EdgeCollider2D)

    explicit EdgeCollider2D(MemoryLabel label);
    ~EdgeCollider2D() override {}
    void ResetToDefaults() override;
    // Without the renderer's bounds (or a game object) the points stay as they are.
    void ResetFromContext() override;
    int GetClassID() const override { return kClassID; }
    void Create(const Rigidbody2D* ignored) override;

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    const std::vector<Physics2DVector>& GetPoints() const { return m_Points; }
    // False, and nothing changes, with fewer than 2 points; otherwise the points are copied and the
    // collider rebuilt.
    bool SetPoints(const Vector2f* points, int count);

private:
    std::vector<Physics2DVector> m_Points;
};
