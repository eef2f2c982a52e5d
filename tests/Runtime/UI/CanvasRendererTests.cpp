/*
 * Checks how a UI renderer's state reaches the record its canvas keeps for it. The tests build
 * canvases and quad renderers with the fixture's helpers, change something, then call UpdateCanvas
 * and read the canvas's element list or batch sets. The order matters: dirty flags are read before
 * the update, which brings them back to 0, and records after it. The cases cover colour, vertices,
 * clearing, stencil masks, movement and a canvas nested in another.
 */
#include "tests/Runtime/UI/UITestSupport.h"

#include "Runtime/Shaders/FastPropertyName.h"

#include <gtest/gtest.h>

namespace
{
using namespace UI;

class CanvasRendererTest : public UITest
{
};

TEST_F(CanvasRendererTest, ChangesMarkTheRendererDirtyAndReachItsRecordOnUpdate)
{
    Canvas& canvas = MakeCanvas("canvas", kRenderModeOverlay);
    Material* material = UIMaterial();
    CanvasRenderer& renderer = MakeQuadRenderer("image", *canvas.GetGameObjectPtr(), material, 0, 0, 10, 10);
    EXPECT_TRUE(UpdateCanvas(canvas));
    EXPECT_EQ(0, renderer.GetDirtyFlags());
    EXPECT_EQ(0, renderer.GetAbsoluteDepth());
    const CanvasElement& element = canvas.GetElementList().elements[0];
    EXPECT_EQ(material->GetInstanceID(), element.materialID);
    EXPECT_EQ(4, element.vertexCount);

    // The same colour again still marks it.
    renderer.SetColor(renderer.GetColor());
    // Read before the next UpdateCanvas, because an update resets the flags to 0 as checked above.
    // The setter does not skip an unchanged colour, so even a redundant call leaves work for the
    // next update.
    EXPECT_EQ(kDirtyColor | kDirtyGeometryMoved, renderer.GetDirtyFlags());
    renderer.SetColor(ColorRGBAf(1, 0, 0, 1));
    UpdateCanvas(canvas);
    EXPECT_EQ(0.0f, canvas.GetElementList().elements[0].color.g);

    // A count below 0 sets nothing; the same count reuses the array.
    const UIVertex* before = renderer.GetVertices();
    // The negative count comes with a null array, so the count has to be rejected before the
    // pointer is read. The quad's four vertices stay.
    renderer.SetVertices(nullptr, -3);
    EXPECT_EQ(4, renderer.GetVertexCount());
    const std::vector<UIVertex> quad = QuadVertices(1, 1, 2, 2);
    renderer.SetVertices(quad.data(), 4);
    EXPECT_EQ(before, renderer.GetVertices());

    // Clear empties the record even on an inactive game object.
    UpdateCanvas(canvas);
    // The update just before this takes in the new quad, so the zeros found in the record further
    // down can only come from Clear.
    renderer.GetGameObjectPtr()->SetActive(false);
    renderer.Clear();
    UpdateCanvas(canvas);
    EXPECT_EQ(0, canvas.GetElementList().elements[0].vertexCount);
    EXPECT_EQ(0, canvas.GetElementList().elements[0].materialID);
}

TEST_F(CanvasRendererTest, OutsideACanvasTheDepthIsMinusOne)
{
    // With no canvas above it, the renderer must still accept a colour change; there is no element
    // list for the change to reach.
    GameObject& loose = MakeUI("loose", nullptr, {CanvasRenderer::kClassID});
    CanvasRenderer& renderer = Get<CanvasRenderer>(loose);
    renderer.SetColor(ColorRGBAf(1, 1, 1, 0.5f));
    EXPECT_EQ(-1, renderer.GetAbsoluteDepth());
    EXPECT_EQ(nullptr, renderer.GetCanvas());
}

TEST_F(CanvasRendererTest, AMaskDerivesStencilMaterialsFromItsMaterial)
{
    Material* material = UIMaterial();
    const FastPropertyName kStencil("_Stencil"), kOp("_StencilOp"), kRead("_StencilReadMask"),
        kWrite("_StencilWriteMask"), kColorMask("_ColorMask");
    // The base material uses stencil value 1, so the mask claims the next bit, 2. Its reference
    // becomes 1 | 2 = 3, it compares only the bit below (read mask 1) and writes only its own
    // (write mask 2). The end-of-mask material compares both bits (read mask 3) and again writes
    // only bit 2, leaving the base value alone.
    material->SetFloat(kStencil, 1.0f);
    Canvas& canvas = MakeCanvas("canvas", kRenderModeOverlay);
    CanvasRenderer& mask = MakeQuadRenderer("mask", *canvas.GetGameObjectPtr(), material, 0, 0, 10, 10);
    mask.SetIsMask(true);
    Material* maskMaterial = PPtr<Material>::Resolve(mask.GetMaskMaterialID());
    Material* endMaterial = PPtr<Material>::Resolve(mask.GetEndOfMaskMaterialID());
    ASSERT_NE(nullptr, maskMaterial);
    ASSERT_NE(nullptr, endMaterial);
    EXPECT_EQ(3.0f, maskMaterial->GetFloat(kStencil));
    EXPECT_EQ(2.0f, maskMaterial->GetFloat(kWrite));
    EXPECT_EQ(1.0f, maskMaterial->GetFloat(kRead));
    EXPECT_EQ(2.0f, maskMaterial->GetFloat(kOp));
    EXPECT_EQ(3.0f, endMaterial->GetFloat(kStencil));
    EXPECT_EQ(3.0f, endMaterial->GetFloat(kRead));
    EXPECT_EQ(2.0f, endMaterial->GetFloat(kWrite));
    EXPECT_EQ(1.0f, endMaterial->GetFloat(kOp));
    EXPECT_EQ(0.0f, endMaterial->GetFloat(kColorMask));
    EXPECT_EQ(13, maskMaterial->GetHideFlags());

    // The mask's scope: its record, a child's, then the end-of-mask record with the derived materials.
    CanvasRenderer& child = MakeQuadRenderer("child", *mask.GetGameObjectPtr(), material, 2, 2, 4, 4);
    MakeQuadRenderer("after", *canvas.GetGameObjectPtr(), material, 20, 20, 4, 4);
    UpdateCanvas(canvas);
    const std::vector<CanvasElement>& elements = canvas.GetElementList().elements;
    // Three renderers give four records, because the mask contributes two: mask, child, end of
    // mask, after. The assertion stops the test before the indexing below could run past the end.
    ASSERT_EQ(4u, elements.size());
    EXPECT_EQ(kMaskKindMask, elements[0].maskKind);
    EXPECT_EQ(mask.GetMaskMaterialID(), elements[0].materialID);
    EXPECT_EQ(kMaskKindNone, elements[1].maskKind);
    EXPECT_EQ(kMaskKindEndOfMask, elements[2].maskKind);
    EXPECT_EQ(mask.GetEndOfMaskMaterialID(), elements[2].materialID);
    EXPECT_EQ(0, elements[2].orderKey);
    EXPECT_EQ(1, child.GetAbsoluteDepth());

    // No longer a mask: the derived materials are gone.
    const int maskID = mask.GetMaskMaterialID();
    mask.SetIsMask(false);
    EXPECT_EQ(nullptr, PPtr<Material>::Resolve(maskID));
    EXPECT_EQ(0, mask.GetMaskMaterialID());
    UpdateCanvas(canvas);
    // The end-of-mask record is gone; mask, child and after remain.
    EXPECT_EQ(3u, canvas.GetElementList().elements.size());
}

TEST_F(CanvasRendererTest, MovingTheCanvasDoesNotRebatchButMovingAnInnerParentDoes)
{
    Canvas& canvas = MakeCanvas("canvas", kRenderModeWorld);
    GameObject& panel = MakeUI("panel", canvas.GetGameObjectPtr(), {});
    CanvasRenderer& renderer = MakeQuadRenderer("image", panel, UIMaterial(), 0, 0, 10, 10);
    UpdateCanvas(canvas);
    // Copied by value, to be compared with the mesh ID after each move: the same ID means the
    // batch mesh was kept, a different one that it was rebuilt.
    const int meshID = canvas.GetBatchSets()[0].meshID;

    canvas.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(5, 0, 0));
    // The geometry flag is absent: the renderer has moved in the world but not relative to its
    // canvas, so the batched vertices still hold.
    EXPECT_EQ(kDirtyMatrix | kDirtyRect, renderer.GetDirtyFlags());
    UpdateCanvas(canvas);
    EXPECT_EQ(meshID, canvas.GetBatchSets()[0].meshID);

    panel.GetTransform()->SetPosition(Vector3f(9, 0, 0));
    EXPECT_EQ(kDirtyMatrix | kDirtyRect | kDirtyGeometryMoved, renderer.GetDirtyFlags());
    UpdateCanvas(canvas);
    EXPECT_NE(meshID, canvas.GetBatchSets()[0].meshID);
    // The record's rectangle is in canvas space: the panel stands at 9, the canvas at 5, and the
    // quad starts at 0, so its left edge is 9 - 5 = 4.
    EXPECT_TRUE(Near(canvas.GetElementList().elements[0].rect.x, 4));
}

TEST_F(CanvasRendererTest, NestedCanvasStandsInItsParentsOrderAsOnePlaceholder)
{
    Canvas& root = MakeCanvas("root", kRenderModeOverlay);
    Material* material = UIMaterial();
    CanvasRenderer& below = MakeQuadRenderer("below", *root.GetGameObjectPtr(), material, 0, 0, 100, 100);
    Canvas& nested = MakeCanvas("nested", kRenderModeWorld, root.GetGameObjectPtr());
    CanvasRenderer& inner = MakeQuadRenderer("inner", *nested.GetGameObjectPtr(), material, 0, 0, 10, 10);
    CanvasRenderer& above = MakeQuadRenderer("above", *root.GetGameObjectPtr(), material, 0, 0, 100, 100);
    // The root is updated before the nested canvas, then depths are read. They run on through the
    // nested canvas: below 0, inner 1, above 2.
    EXPECT_TRUE(UpdateCanvas(root));
    UpdateCanvas(nested);

    const std::vector<CanvasElement>& elements = root.GetElementList().elements;
    ASSERT_EQ(3u, elements.size());
    EXPECT_TRUE(elements[1].placeholder);
    EXPECT_EQ(0.0f, nested.GetPlaceholderOrder());
    EXPECT_EQ(0, below.GetAbsoluteDepth());
    EXPECT_EQ(1, inner.GetAbsoluteDepth());
    EXPECT_EQ(2, above.GetAbsoluteDepth());
    // The placeholder's rectangle is the nested canvas's in the root's space.
    EXPECT_TRUE(Near(elements[1].rect.width, 100) && Near(elements[1].rect.height, 100));
    // One batch below, the placeholder, one batch above (it overlaps the placeholder).
    CanvasBatchSet& set = root.GetBatchSets()[0];
    // Both outer quads share a material, yet they cannot merge into one batch, as the nested
    // canvas has to draw between them.
    ASSERT_EQ(3, set.GetBatchCount());
    EXPECT_EQ((std::vector<bool>{false, true, false}), set.isPlaceholder);
}
}  // namespace
