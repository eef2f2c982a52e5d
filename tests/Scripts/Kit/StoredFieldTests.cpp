// The fields the kit's components declare, by name and in order: saved scenes and prefabs name them.

#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/Interaction/UIButton.h"
#include "Scripts/Kit/UI/UIAnchor.h"
#include "tests/Scripts/Kit/KitTestScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// A class's own instance fields (its bases' are checked with the bases), in declaration order.
std::vector<std::string> DeclaredFields(const dorvan::Class* klass)
{
    std::vector<std::string> names;
    // Static and literal fields are skipped, since they belong to the class and not to a stored
    // component.
    for (const dorvan::Field& field : klass->fields)
        if ((field.flags & (dorvan::kFieldStatic | dorvan::kFieldLiteral)) == 0)
            names.push_back(field.name);
    return names;
}

using StoredFieldTest = kittest::KitSceneTest;

// Vectors compare element by element, so a field that is renamed, added, removed or moved makes
// its class fail. Such a change also affects scenes and prefabs that were already saved.
TEST_F(StoredFieldTest, ComponentsDeclareTheirFieldsUnderTheirStoredNames)
{
    struct Case
    {
        dorvan::Class* klass;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {Kiru::UITintButton::StaticClass(),
         {"tweenTarget", "hoverColor", "pressedColor", "disabledColor", "duration", "startingColor", "defaultColor",
          "initialised", "widget", "state"}},
        {Kiru::UIButton::StaticClass(),
         {"highlightWhileDragging", "hoverSprite", "pressedSprite", "disabledSprite", "hoverSprite2D", "pressedSprite2D",
          "disabledSprite2D", "pixelPerfect", "onClick", "spriteWidget", "plainSprite", "normalSprite", "normalSprite2D"}},
        {Kiru::UIAnchor::StaticClass(),
         {"uiCamera", "container", "side", "runOnce", "relativeOffset", "pixelOffset", "legacyContainer", "cachedTransform",
          "cachedAnimation", "rect", "root", "started"}},
    };
    // A mismatch is reported with the class name and the loop goes on, so one run shows every
    // class that differs.
    for (const Case& c : cases)
        EXPECT_EQ(DeclaredFields(c.klass), c.fields) << c.klass->name;

    // A panel's stored settings, in this order among its fields.
    const std::vector<std::string> panelFields = DeclaredFields(Kiru::UIPanel::StaticClass());
    const std::vector<std::string> settings = {"alpha", "clipping", "baseClipRegion", "clipSoftness", "depth", "sortingOrder",
                                               "clipOffset"};
    // Only the run of seven names starting at alpha is checked; panel fields before and after it
    // may change freely.
    const auto first = std::find(panelFields.begin(), panelFields.end(), settings.front());
    ASSERT_NE(first, panelFields.end());
    // The length is capped at the fields left after alpha, so the copy cannot run past the end.
    // With only three left, three are copied and the comparison fails.
    EXPECT_EQ(std::vector<std::string>(first, first + std::min<ptrdiff_t>(settings.size(), panelFields.end() - first)), settings);
}
}  // namespace
