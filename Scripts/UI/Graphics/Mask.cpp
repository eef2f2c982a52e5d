/*
 * Enabling, disabling and a sibling graphic's toggle all lead to NotifyMaskChange, which flags the
 * canvas renderer, dirties the graphic's material and tells the listeners on child objects. The
 * material itself comes from ModifyMaterial, which drops the last private copy and makes a new one
 * at each call on an active mask, so m_OwnMaterial stands for one copy at a time. The graphic and
 * the rectangle are looked up on first use and then kept.
 */
#include "Scripts/UI/Graphics/Mask.h"

#include "Scripts/Engine/Assets/Materials.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/UI/RectTransform.h"

#include <string>

namespace VornaEngine::UI
{
void Mask::Ctor()
{
    m_DrawMaskGraphic = true;
    ScriptBehaviour::Ctor();
}

UiGraphic* Mask::ownGraphic()
{
    // Looks the graphic up again once the kept one is destroyed. The result can still be null, so
    // the callers here test it with IsAlive.
    if (!VornaEngine::Object::IsAlive(m_GraphicCache))
        m_GraphicCache = GetComponent<UiGraphic>();
    return m_GraphicCache;
}

void Mask::SetDrawMaskGraphic(bool value)
{
    if (drawMaskGraphic() == value)
        return;
    m_DrawMaskGraphic = value;
    // Only the colour-write mask depends on this setting, so the material is dirtied and the
    // children are not told.
    if (UiGraphic* graphic = ownGraphic(); VornaEngine::Object::IsAlive(graphic))
        graphic->MarkMaterialDirty();
}

RectTransform* Mask::rectTransform()
{
    if (m_RectCache == nullptr)
        m_RectCache = GetComponent<RectTransform>();
    return m_RectCache;
}

bool Mask::IsMasking()
{
    return IsActive() && VornaEngine::Object::IsAlive(ownGraphic());
}

void Mask::NotifyMaskChange()
{
    if (UiGraphic* graphic = ownGraphic(); VornaEngine::Object::IsAlive(graphic))
    {
        graphic->get_canvasRenderer()->SetIsMask(IsActive());
        graphic->MarkMaterialDirty();
    }
    dorvan::List<Component*>* components = ListPool<Component>::Take();
    GetComponentsInChildren<Component>(false, components);
    GameObject* own = GetGameObject();
    for (int32_t i = 0; i < components->Count(); ++i)
    {
        Component* component = (*components)[i];
        // The mask's own object is skipped: its graphic was already dirtied above.
        if (component == nullptr || component->GetGameObject() == own)
            continue;
        if (auto* listener = dynamic_cast<IMaskListener*>(component))
            listener->OnMaskChanged();
    }
    ListPool<Component>::Give(components);
}

void Mask::ClearMaterial()
{
    if (VornaEngine::Object::IsAlive(m_OwnMaterial))
        ObjectDisposal::DiscardNow(m_OwnMaterial);
    m_OwnMaterial = nullptr;
}

bool Mask::AcceptsRaycastLocation(Vector2 screenPoint, Camera* eventCamera)
{
    return RectTransformUtility::RectangleContainsScreenPoint(rectTransform(), screenPoint, eventCamera);
}

Material* Mask::ModifyMaterial(Material* baseMaterial)
{
    // The last copy goes first, even when the mask is inactive, so repeated calls do not pile up
    // materials.
    ClearMaterial();
    if (!IsActive())
        return baseMaterial;
    dorvan::NullCheck(baseMaterial);
    auto* copy = dorvan::New<Material>();
    copy->CtorWithMaterial(baseMaterial);
    copy->SetName(dorvan::NewStringUtf8("Mask Copy of " + dorvan::ToUtf8(baseMaterial->GetName()) + " (own)"));
    copy->SetHideFlags(13);
    m_OwnMaterial = copy;
    dorvan::String* property = dorvan::NewStringUtf8(kColorMaskProperty);
    // 15 sets all four channel bits (8 + 4 + 2 + 1); 0 writes no colour, which hides the graphic.
    if (copy->HasProperty(property))
        copy->SetInt(property, drawMaskGraphic() ? 15 : 0);
    else
    {
        const std::string message = "Material " + dorvan::ToUtf8(baseMaterial->GetName()) + " has no colour-write mask (" +
                                    kColorMaskProperty + ") and cannot hide a mask graphic.";
        Debug::LogLevel1(dorvan::NewStringUtf8(message), baseMaterial);
    }
    return m_OwnMaterial;
}

void Mask::OnEnable()
{
    UiBehaviourBase::OnEnable();
    NotifyMaskChange();
}

void Mask::OnDisable()
{
    UiBehaviourBase::OnDisable();
    // The copy is discarded before the graphic is dirtied, so the graphic asks for a material
    // again after its old one is gone.
    ClearMaterial();
    NotifyMaskChange();
}

DORVAN_DEFINE_CLASS(Mask, "VornaEngine.UI", "Mask", kUIAssemblyName, UiBehaviourBase)
{
    c.Implements<IStencilMask>();
    c.Implements<IRenderMaterialModifier>();
    c.Implements<ISiblingGraphicListener>();
    c.Implements<RaycastLocationFilter>();
    c.Field("m_DrawMaskGraphic", &Mask::m_DrawMaskGraphic, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("m_ShowGraphic");
    c.Field("m_OwnMaterial", &Mask::m_OwnMaterial, dorvan::kFieldPrivate);
    c.Field("m_GraphicCache", &Mask::m_GraphicCache, dorvan::kFieldPrivate);
    c.Field("m_RectCache", &Mask::m_RectCache, dorvan::kFieldPrivate);
    c.Constructor<&Mask::Ctor>();
}
}  // namespace VornaEngine::UI
