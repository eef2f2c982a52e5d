/*
 * Checks the base widget's own behaviour: its rectangle and pivot arithmetic, size rules,
 * anchoring, alpha, depth order and geometry refresh, and how it appears to the managed runtime.
 * The tests share no widgets; each builds its own through the fixture, writes fields or calls
 * setters, and reads the result back from the same object. Some write m_Pivot, m_Depth or
 * m_Changed directly to skip the side effects of a setter, so the choice between field and setter
 * matters when a test is changed. Expected values assume the widget defaults, a centred pivot and
 * a 100 by 100 size. The last two tests create no widget and look only at class metadata.
 */
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "tests/Scripts/Kit/KitTestScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Kiru::UIElement;
using VornaEngine::Vector2;
using VornaEngine::Vector3;
using VornaEngine::Vector4;

class ElementTest : public kittest::KitSceneTest
{
protected:
    // Names need not be unique: the table-driven tests ask for "w" once per row, so each row
    // starts from a fresh widget while the earlier ones stay in the scene.
    UIElement* Widget(const char* name, VornaEngine::GameObject* parent = nullptr)
    {
        return Attach<UIElement>(Make(name, parent));
    }
};

TEST_F(ElementTest, CornersSidesAndDrawnRectangleFollowThePivot)
{
    UIElement* w = Widget("w");
    w->SetDimensions(200, 100);
    w->m_Pivot = Kiru::Pivot::BottomLeft;
    // Corners run clockwise from the bottom left. With the BottomLeft pivot the local origin is
    // that corner, so the rectangle spans 0 to 200 and 0 to 100.
    const Vector3* c = w->GetLocalCorners()->Data();
    EXPECT_EQ(c[0], Vector3(0, 0, 0));
    EXPECT_EQ(c[1], Vector3(0, 100, 0));
    EXPECT_EQ(c[2], Vector3(200, 100, 0));
    EXPECT_EQ(c[3], Vector3(200, 0, 0));

    w->m_Pivot = Kiru::Pivot::Center;
    w->GetTransform()->SetPosition(Vector3(10, 20, 0));
    // Sides are the edge midpoints in the order left, top, right, bottom, in world space when no
    // reference transform is given. Around the centre (10, 20) the left one is at 10 - 100 = -90
    // and the top one at 20 + 50 = 70.
    const Vector3* s = w->GetSides(nullptr)->Data();
    EXPECT_EQ(s[0], Vector3(-90, 20, 0));
    EXPECT_EQ(s[1], Vector3(10, 70, 0));
    EXPECT_EQ(s[2], Vector3(110, 20, 0));
    EXPECT_EQ(s[3], Vector3(10, -30, 0));

    // The region holds fractions of the rectangle as left, bottom, right, top. The local rectangle
    // runs from (-100, -50) to (100, 50), so the left edge becomes -100 + 0.25 * 200 = -50 and the
    // top -50 + 0.5 * 100 = 0. The transform's position plays no part.
    w->SetDrawRegion(Vector4(0.25f, 0, 1, 0.5f));
    EXPECT_EQ(w->GetDrawingDimensions(), Vector4(-50, -50, 100, 0));
}

TEST_F(ElementTest, SizeSettersKeepTheMinimumAndTheAspectLock)
{
    UIElement* w = Widget("w");
    // Sizes below 2 are raised to 2.
    w->SetWidth(1);
    EXPECT_EQ(w->GetWidth(), 2);
    // With the lock free, setting both dimensions also records their ratio, 200 / 50 = 4, which
    // the locked cases below use.
    w->SetDimensions(200, 50);
    EXPECT_EQ(w->aspectRatio, 4.0f);

    w->aspectLock = UIElement::FromWidth;
    // The requested height of 10 is dropped and recomputed from the width: 100 / 4 = 25.
    w->SetDimensions(100, 10);
    EXPECT_EQ(w->GetHeight(), 25);
    w->aspectLock = UIElement::FromHeight;
    // Under FromHeight a width request has no lasting effect: the height is still 25, so the width
    // returns to 25 * 4 = 100. Only a height change moves it, as 30 * 4 = 120 shows below.
    w->SetWidth(300);
    EXPECT_EQ(w->GetWidth(), 100) << "width follows height";
    w->SetHeight(30);
    EXPECT_EQ(w->GetWidth(), 120);
}

TEST_F(ElementTest, SetRectPlacesThePivotAndEvensCentredSizes)
{
    struct Case
    {
        // The enumeration's number: 6 is BottomLeft, 4 is Center and 2 is TopRight.
        int32_t pivot;
        // Lower-left corner x and y, then width and height, in the argument order of SetRect.
        Vector4 rect;
        Vector3 position;
        int32_t width, height;
    };
    // The position is worked out from the requested size and then rounded, before the size is
    // adjusted. In the centred row 51 / 2 = 25.5 gives 26 and 31 / 2 = 15.5 gives 16, while the
    // stored size is evened to 50 by 30. In the last row the top right corner is -10 + 1 = -9,
    // although the size is then raised to the minimum of 2.
    const Case cases[] = {
        {6, {10, 20, 50.4f, 31}, {10, 20, 0}, 50, 31},
        {4, {0, 0, 51, 31}, {26, 16, 0}, 50, 30},
        {2, {-10, -10, 1, 1}, {-9, -9, 0}, 2, 2},
    };
    for (const Case& c : cases)
    {
        UIElement* w = Widget("w");
        w->m_Pivot = static_cast<Kiru::Pivot>(c.pivot);
        w->SetRect(c.rect.x, c.rect.y, c.rect.z, c.rect.w);
        EXPECT_EQ(w->GetTransform()->GetLocalPosition(), c.position) << c.pivot;
        EXPECT_EQ(w->GetWidth(), c.width) << c.pivot;
        EXPECT_EQ(w->GetHeight(), c.height) << c.pivot;
    }
}

TEST_F(ElementTest, AnAnchoredWidgetFollowsItsTarget)
{
    UIElement* target = Widget("target");
    target->SetDimensions(200, 100);
    UIElement* w = Widget("w");
    // The offsets are left, bottom, right and top, each added to the target's matching edge: 200 -
    // 10 - 10 = 180 wide and 100 - 10 - 10 = 80 high, still centred on the target.
    w->SetAnchor(target->GetGameObject(), 10, 10, -10, -10);
    EXPECT_EQ(w->GetWidth(), 180);
    EXPECT_EQ(w->GetHeight(), 80);
    EXPECT_EQ(w->GetTransform()->GetLocalPosition(), Vector3(0, 0, 0));

    target->GetTransform()->SetPosition(Vector3(50, -20, 0));
    // Cleared first, so that the flag read below can only have been set by Update.
    w->m_Changed = false;
    w->Update();
    EXPECT_EQ(w->GetTransform()->GetLocalPosition(), Vector3(50, -20, 0));
    EXPECT_TRUE(w->m_Changed);

    // Sides anchored to different targets: the free sides keep the current edges.
    UIElement* other = Widget("other");
    other->GetTransform()->SetPosition(Vector3(300, 0, 0));
    w->rightAnchor->target = other->GetTransform();
    // Halfway across the other widget is its centre, x = 300, whatever its width. The left edge is
    // the moved target's, 50 - 100 + 10 = -40, which gives the width of 340.
    w->rightAnchor->relative = 0.5f;
    w->rightAnchor->absolute = 0;
    w->ResetAndUpdateAnchors();
    EXPECT_EQ(w->GetWidth(), 300 - (-40));
}

TEST_F(ElementTest, FinalAlphaMultipliesThroughParentRectangles)
{
    UIElement* p = Widget("p");
    UIElement* child = Widget("child", p->GetGameObject());
    child->SetAlpha(0.5f);
    p->SetAlpha(0.5f);
    // The argument is a frame number and the key of the cache: a second call with 7 returns the
    // stored 0.25 even though the parent's alpha has changed, and 8 computes it anew.
    EXPECT_FLOAT_EQ(child->CalculateFinalAlpha(7), 0.25f);
    p->SetAlpha(0.0f);
    EXPECT_FLOAT_EQ(child->CalculateFinalAlpha(7), 0.25f) << "cached for the frame";
    EXPECT_FLOAT_EQ(child->CalculateFinalAlpha(8), 0.0f);
    // The result tells whether the visibility changed, so repeating the same arguments returns
    // false.
    EXPECT_TRUE(child->UpdateVisibility(false, true));
    EXPECT_FALSE(child->UpdateVisibility(false, true));
    EXPECT_FLOAT_EQ(child->CalculateFinalAlpha(9), 0.0f);
}

TEST_F(ElementTest, DepthOrdersAndTheBaseRefusesMaterialSetters)
{
    UIElement* a = Widget("a");
    UIElement* b = Widget("b");
    a->m_Depth = 1;
    b->m_Depth = 2;
    // The lower depth sorts first. Once the depths are equal nothing else tells these two widgets
    // apart, and the comparison gives 0.
    EXPECT_EQ(UIElement::PanelCompareFunc(a, b), -1);
    EXPECT_EQ(UIElement::PanelCompareFunc(b, a), 1);
    b->m_Depth = 1;
    EXPECT_EQ(UIElement::PanelCompareFunc(a, b), 0);
    EXPECT_ANY_THROW(a->SetMaterial(nullptr));
    EXPECT_ANY_THROW(a->SetShader(nullptr));
}

TEST_F(ElementTest, WithoutAShaderNoGeometryIsMade)
{
    UIElement* w = Widget("w");
    // False means that there was nothing to rebuild, yet the changed flag is still cleared.
    EXPECT_FALSE(w->UpdateGeometry(1));
    EXPECT_FALSE(w->m_Changed);
    // A vertex placed by hand stands for geometry left from an earlier shader. Dropping it counts
    // as a change, hence the true result below.
    w->geometry->verts->Add(Vector3(0, 0, 0));
    w->m_Changed = true;
    EXPECT_TRUE(w->UpdateGeometry(2)) << "old vertices are dropped";
    EXPECT_FALSE(w->GetHasVertices());
}
TEST_F(ElementTest, OldWidgetsSizedByScaleAreUpgradedOnStart)
{
    struct Case
    {
        Vector3 scale;
        int32_t width, height;
        Vector3 scaleAfter;
    };
    // The scale's magnitude becomes the size and the scale goes back to 1. Halves round to the
    // even number: 300.5 gives 300 and 41.5 gives 42. A scale of 5 is taken as a real scale, so
    // the last row keeps it along with the default size of 100 by 100.
    const Case cases[] = {
        {{300, 40, 1}, 300, 40, {1, 1, 1}},
        {{-300.5f, 41.5f, 1}, 300, 42, {1, 1, 1}},
        {{5, 5, 1}, 100, 100, {5, 5, 1}},
    };
    // Under a panel, so that starting does not build an interface root (which resets the top scale).
    VornaEngine::GameObject* holder = Make("panel");
    Attach<Kiru::UIPanel>(holder);
    for (const Case& c : cases)
    {
        UIElement* w = Widget("w", holder);
        w->GetTransform()->SetLocalScale(c.scale);
        w->Start();
        EXPECT_EQ(w->GetWidth(), c.width) << c.scale.x;
        EXPECT_EQ(w->GetHeight(), c.height) << c.scale.x;
        EXPECT_EQ(w->GetTransform()->GetLocalScale(), c.scaleAfter) << c.scale.x;
    }
}

TEST_F(ElementTest, ChangingThePivotKeepsCornerZeroInPlace)
{
    UIElement* w = Widget("w");
    w->SetDimensions(60, 40);
    w->GetTransform()->SetPosition(Vector3(7, 3, 2));
    // Copied by value, so that computing the corners again cannot alter it. It is (7 - 30, 3 - 20,
    // 2) = (-23, -17, 2), which is also where the new bottom left pivot must land.
    const Vector3 before = w->GetWorldCorners()->Data()[0];
    w->SetPivot(Kiru::Pivot::BottomLeft);
    EXPECT_EQ(w->GetWorldCorners()->Data()[0], before);
    EXPECT_EQ(w->GetTransform()->GetLocalPosition(), Vector3(-23, -17, 2));
    w->SetRawPivot(Kiru::Pivot::Center);
    EXPECT_EQ(w->GetTransform()->GetLocalPosition(), Vector3(-23, -17, 2)) << "the raw pivot does not move";
}
TEST_F(ElementTest, PixelPerfectRoundsThePositionAndKeepsOnlyTheScaleSigns)
{
    UIElement* w = Widget("w");
    // Halves round to the even neighbour, so 2.5 goes down to 2 while 3.5 goes up to 4.
    w->GetTransform()->SetLocalPosition(Vector3(2.5f, -1.6f, 3.5f));
    // Negative becomes -1 and positive becomes 1; zero counts as positive, so no axis is left
    // collapsed.
    w->GetTransform()->SetLocalScale(Vector3(-3, 0, 7));
    w->MakePixelPerfect();
    EXPECT_EQ(w->GetTransform()->GetLocalPosition(), Vector3(2, -2, 4));
    EXPECT_EQ(w->GetTransform()->GetLocalScale(), Vector3(-1, 1, 1));
}
// The base widget draws nothing of its own: setting its material, texture or shader raises the
// not-implemented error, named after the widget's type.
TEST_F(ElementTest, TheBaseRefusesAMaterialTextureOrShader)
{
    UIElement* w = Widget("w");
    const std::pair<std::function<void()>, const char*> setters[] = {
        {[&] { w->SetMaterial(nullptr); }, "UIElement does not have a settable material"},
        {[&] { w->SetMainTexture(nullptr); }, "UIElement does not have a settable main texture"},
        {[&] { w->SetShader(nullptr); }, "UIElement does not have a settable shader"},
    };
    for (const auto& [set, message] : setters)
    {
        SCOPED_TRACE(message);
        // Caught by hand because the managed exception inside has to be opened: its class must be
        // exactly NotImplementedException and its text must match.
        try
        {
            set();
            ADD_FAILURE() << "no error";
        }
        catch (const dorvan::ManagedThrow& thrown)
        {
            EXPECT_EQ(thrown.Get()->GetClass(), dorvan::NotImplementedException::StaticClass());
            EXPECT_EQ(dorvan::ToUtf8(thrown.Get()->GetMessage()), message);
        }
    }
}

// Scripts see the pivot and the aspect rule as the widget's own enumerations, on its stored fields and
// on the pivot property.
TEST_F(ElementTest, PivotAndAspectLockAreTheWidgetsManagedEnums)
{
    const dorvan::Image* kit = dorvan::FindImage(Kiru::kKitAssemblyName);
    ASSERT_NE(kit, nullptr);
    struct Case
    {
        const char* enumName;
        std::vector<std::pair<const char*, int64_t>> values;
        const char* field;
    };
    const Case cases[] = {
        {"Pivot",
         {{"TopLeft", 0}, {"Top", 1}, {"TopRight", 2}, {"Left", 3}, {"Center", 4}, {"Right", 5}, {"BottomLeft", 6},
          {"Bottom", 7}, {"BottomRight", 8}},
         "pivot"},
        {"AspectLock", {{"Free", 0}, {"FromWidth", 1}, {"FromHeight", 2}}, "aspectLock"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.enumName);
        dorvan::Class* type = dorvan::FindClass(kit, "UIElement", c.enumName);
        ASSERT_NE(type, nullptr);
        EXPECT_TRUE(type->isEnum);
        for (const auto& [name, value] : c.values)
        {
            const dorvan::Field* constant = dorvan::FindField(type, name);
            ASSERT_NE(constant, nullptr) << name;
            EXPECT_EQ(constant->literalValue, value) << name;
        }
        const dorvan::Field* field = dorvan::FindField(UIElement::StaticClass(), c.field);
        ASSERT_NE(field, nullptr);
        // Compares the class objects themselves, so a field declared as a plain integer would fail
        // even though it stores the same numbers.
        EXPECT_EQ(field->type->klass, type);
    }
    const dorvan::Method* getter = dorvan::FindMethod(UIElement::StaticClass(), "get_pivot", 0, 0);
    ASSERT_NE(getter, nullptr);
    EXPECT_EQ(getter->returnType->klass, dorvan::FindClass(kit, "UIElement", "Pivot"));
}
// The widget's own virtual operations stand in their documented slot order, the fill hook last.
TEST_F(ElementTest, TheAddedVirtualsKeepTheirSlotOrder)
{
    const std::vector<std::string> expected = {
        "get_drawingDimensions", "get_material", "set_material", "get_mainTexture", "set_mainTexture",
        "get_shader", "set_shader", "MarkAsChanged", "UpgradeFromScale", "MakePixelPerfect",
        "get_minWidth", "get_minHeight", "get_border", "OnFill"};
    std::vector<std::string> found;
    // Keeps the listed virtuals in the order in which the class's method table holds them. Other
    // methods may stand between them, but a missing, repeated or swapped name makes the two lists
    // differ.
    for (const dorvan::Method& method : UIElement::StaticClass()->methods)
        if ((method.flags & dorvan::kMethodVirtual) &&
            std::find(expected.begin(), expected.end(), method.name) != expected.end())
            found.push_back(method.name);
    EXPECT_EQ(found, expected);
}
}  // namespace
