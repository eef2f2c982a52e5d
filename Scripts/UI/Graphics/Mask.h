#pragma once

// Turns the graphic on its own game object into a clipping mask for the graphics below it: flags its
// canvas renderer as a mask, gives it a private material copy whose colour-write mask hides or shows the
// mask graphic, tells the mask listeners below about changes and limits hits to its rectangle.

#include "Scripts/Engine/UI/Canvas.h"
#include "Scripts/UI/Graphics/MaskableUiGraphic.h"

namespace VornaEngine::UI
{
class Mask : public UiBehaviourBase,
             public IStencilMask,
             public IRenderMaterialModifier,
             public ISiblingGraphicListener,
             public RaycastLocationFilter
{
    DORVAN_CLASS(Mask)
public:
    // The UI shaders' colour-write-mask property.
    static constexpr const char* kColorMaskProperty = "_ColorMask";

    bool m_DrawMaskGraphic;
    Material* m_OwnMaterial;
    UiGraphic* m_GraphicCache;
    RectTransform* m_RectCache;

    void Ctor();

    UiGraphic* ownGraphic();
    bool drawMaskGraphic() const { return StoredBool(m_DrawMaskGraphic); }
    void SetDrawMaskGraphic(bool value);
    RectTransform* rectTransform();

    bool IsMasking() override;
    void NotifyMaskChange();
    void ClearMaterial();
    void SiblingGraphicToggled() override { NotifyMaskChange(); }
    bool AcceptsRaycastLocation(Vector2 screenPoint, Camera* eventCamera) override;
    Material* ModifyMaterial(Material* baseMaterial) override;

    void OnEnable() override;
    void OnDisable() override;
};
}  // namespace VornaEngine::UI
