#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/RectTransform.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"

#include <cmath>
#include <vector>

namespace
{
using Pair = RectTransform::Pair;

class RectTransformTest : public PlayerTest
{
protected:
    RectTransform& MakeRect(const char* name, RectTransform* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name, {"RectTransform"});
        auto* rect = static_cast<RectTransform*>(gameObject->GetTransform());
        if (parent != nullptr)
            rect->SetParent(parent, Transform::kLocalPositionStays);
        return *rect;
    }
    static bool Near(float a, float b) { return std::fabs(a - b) < 1e-3f; }
    static bool SameRect(const Rectf& rect, float x, float y, float width, float height)
    {
        return Near(rect.x, x) && Near(rect.y, y) && Near(rect.width, width) && Near(rect.height, height);
    }
    // The world corners of the rectangle (lower left and upper right), through its transform.
    static std::vector<Vector3f> WorldCorners(RectTransform& transform)
    {
        const Rectf rect = transform.GetRect();
        return {transform.TransformPoint(Vector3f(rect.x, rect.y, 0)),
                transform.TransformPoint(Vector3f(rect.GetXMax(), rect.GetYMax(), 0))};
    }
};

TEST_F(RectTransformTest, TheRectangleFollowsAnchorsSizeAndPivotInsideTheParents)
{
    RectTransform& parent = MakeRect("canvas");
    // A parent whose pivot is its lower-left corner: its rectangle is (0, 0, 200, 100).
    parent.SetLayout({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}, {0, 0});
    parent.UpdateIfDirty();
    EXPECT_TRUE(SameRect(parent.GetRect(), 0, 0, 200, 100));

    RectTransform& stretched = MakeRect("panel", &parent);
    stretched.SetLayout({0, 0}, {1, 1}, {0, 0}, {-20, -20}, {0.5f, 0.5f});
    stretched.UpdateIfDirty();
    EXPECT_TRUE(SameRect(stretched.GetRect(), -90, -40, 180, 80));
    EXPECT_TRUE(Near(stretched.GetLocalPosition().x, 100) && Near(stretched.GetLocalPosition().y, 50));

    // Defaults: centred on the parent's anchors, 100 by 100.
    RectTransform& centred = MakeRect("button", &parent);
    centred.UpdateIfDirty();
    EXPECT_TRUE(SameRect(centred.GetRect(), -50, -50, 100, 100));
    EXPECT_TRUE(Near(centred.GetLocalPosition().x, 100) && Near(centred.GetLocalPosition().y, 50));
}

TEST_F(RectTransformTest, ReparentingWithTheWorldPositionKeptKeepsTheRectangleInTheWorld)
{
    RectTransform& small = MakeRect("small");
    small.SetLayout({0.5f, 0.5f}, {0.5f, 0.5f}, {10, 20}, {100, 100}, {0.5f, 0.5f});
    small.UpdateIfDirty();
    RectTransform& wide = MakeRect("wide");
    wide.SetLayout({0.5f, 0.5f}, {0.5f, 0.5f}, {-300, 40}, {400, 60}, {0, 1});
    wide.UpdateIfDirty();

    RectTransform& child = MakeRect("child", &small);
    child.SetLayout({0, 0}, {1, 1}, {5, -5}, {-10, -30}, {0.5f, 0.5f});
    child.UpdateIfDirty();
    const std::vector<Vector3f> before = WorldCorners(child);
    const Rectf rectBefore = child.GetRect();

    ASSERT_TRUE(child.SetParent(&wide, Transform::kWorldPositionStays));
    // The layout, recomputed under the new parent, still gives the same rectangle in the world.
    child.UpdateIfDirty();
    const std::vector<Vector3f> after = WorldCorners(child);
    EXPECT_TRUE(Near(child.GetRect().width, rectBefore.width) && Near(child.GetRect().height, rectBefore.height));
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(Near(before[i].x, after[i].x) && Near(before[i].y, after[i].y))
            << i << ": (" << before[i].x << ", " << before[i].y << ") became (" << after[i].x << ", " << after[i].y << ")";

    // Keeping the local values instead leaves the layout as it was: the rectangle follows the new parent.
    const Pair sizeDelta = child.GetSizeDelta();
    ASSERT_TRUE(child.SetParent(&small, Transform::kLocalPositionStays));
    EXPECT_TRUE(Near(child.GetSizeDelta().x, sizeDelta.x) && Near(child.GetSizeDelta().y, sizeDelta.y));
}
}  // namespace
