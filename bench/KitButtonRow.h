#pragma once

// A row of the UI kit's row benchmarks under a parent: a sprite widget of 360 x 36 at the given height,
// with a box collider and a button when asked, and a label "Row <index>" on it. The widgets have no
// atlas or font. Row and label are added as the kit's tools add a child: on their parent's layer.

#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Kit/Interaction/UIButton.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"

#include <string>

namespace kitbenchscene
{
inline VornaEngine::GameObject* AddKitRow(VornaEngine::GameObject* parent, int index, float height, bool button)
{
    namespace VE = VornaEngine;
    auto* row = Kiru::KiruTools::AddChild(parent);
    row->SetName(dorvan::NewStringUtf8("Row"));
    row->GetTransform()->SetLocalPosition(VE::Vector3(0, height, 0));
    auto* sprite = dorvan::Cast<Kiru::UISpriteWidget>(row->AddComponent(VE::TypeOf<Kiru::UISpriteWidget>()));
    sprite->SetDimensions(360, 36);
    sprite->SetDepth(2);
    if (button)
    {
        Kiru::KiruTools::AddWidgetCollider(row);
        row->AddComponent(VE::TypeOf<Kiru::UIButton>());
    }
    auto* text = Kiru::KiruTools::AddChild(row);
    text->SetName(dorvan::NewStringUtf8("Label"));
    auto* label = dorvan::Cast<Kiru::UILabel>(text->AddComponent(VE::TypeOf<Kiru::UILabel>()));
    label->SetDimensions(300, 30);
    label->SetDepth(3);
    label->set_text(dorvan::NewStringUtf8(("Row " + std::to_string(index)).c_str()));
    return row;
}
}  // namespace kitbenchscene
