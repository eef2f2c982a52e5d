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
    m_ShowMaskGraphic = true;
    ScriptBehaviour::Ctor();
}

UiGraphic* Mask::ownGraphic()
{
    if (!VornaEngine::Object::IsAlive(m_Graphic))
        m_Graphic = GetComponent<UiGraphic>();
    return m_Graphic;
}

void Mask::SetDrawMaskGraphic(bool value)
{
    if (drawMaskGraphic() == value)
        return;
    m_ShowMaskGraphic = value;
    if (UiGraphic* graphic = ownGraphic(); VornaEngine::Object::IsAlive(graphic))
        graphic->MarkMaterialDirty();
}

RectTransform* Mask::rectTransform()
{
    if (m_RectTransform == nullptr)
        m_RectTransform = GetComponent<RectTransform>();
    return m_RectTransform;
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
        if (component == nullptr || component->GetGameObject() == own)
            continue;
        if (auto* listener = dynamic_cast<IMaskListener*>(component))
            listener->OnMaskChanged();
    }
    ListPool<Component>::Give(components);
}

void Mask::ClearMaterial()
{
    if (VornaEngine::Object::IsAlive(m_MaskMaterial))
        ObjectDisposal::DiscardNow(m_MaskMaterial);
    m_MaskMaterial = nullptr;
}

bool Mask::AcceptsRaycastLocation(Vector2 screenPoint, Camera* eventCamera)
{
    return RectTransformUtility::RectangleContainsScreenPoint(rectTransform(), screenPoint, eventCamera);
}

Material* Mask::ModifyMaterial(Material* baseMaterial)
{
    ClearMaterial();
    if (!IsActive())
        return baseMaterial;
    dorvan::NullCheck(baseMaterial);
    auto* copy = dorvan::New<Material>();
    copy->CtorWithMaterial(baseMaterial);
    copy->SetName(dorvan::NewStringUtf8("Mask Copy of " + dorvan::ToUtf8(baseMaterial->GetName()) + " (own)"));
    copy->SetHideFlags(13);
    m_MaskMaterial = copy;
    dorvan::String* property = dorvan::NewStringUtf8(kColorMaskProperty);
    if (copy->HasProperty(property))
        copy->SetInt(property, drawMaskGraphic() ? 15 : 0);
    else
    {
        const std::string message = "Material " + dorvan::ToUtf8(baseMaterial->GetName()) + " has no colour-write mask (" +
                                    kColorMaskProperty + ") and cannot hide a mask graphic.";
        Debug::LogLevel1(dorvan::NewStringUtf8(message), baseMaterial);
    }
    return m_MaskMaterial;
}

void Mask::OnEnable()
{
    UiBehaviourBase::OnEnable();
    NotifyMaskChange();
}

void Mask::OnDisable()
{
    UiBehaviourBase::OnDisable();
    ClearMaterial();
    NotifyMaskChange();
}

DORVAN_DEFINE_CLASS(Mask, "VornaEngine.UI", "Mask", kUIAssemblyName, UiBehaviourBase)
{
    c.Implements<IStencilMask>();
    c.Implements<IRenderMaterialModifier>();
    c.Implements<ISiblingGraphicListener>();
    c.Implements<RaycastLocationFilter>();
    c.Field("m_ShowMaskGraphic", &Mask::m_ShowMaskGraphic, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("m_ShowGraphic");
    c.Field("m_MaskMaterial", &Mask::m_MaskMaterial, dorvan::kFieldPrivate);
    c.Field("m_Graphic", &Mask::m_Graphic, dorvan::kFieldPrivate);
    c.Field("m_RectTransform", &Mask::m_RectTransform, dorvan::kFieldPrivate);
    c.Constructor<&Mask::Ctor>();
}
}  // namespace VornaEngine::UI
