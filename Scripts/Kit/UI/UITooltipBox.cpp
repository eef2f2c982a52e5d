#include "Scripts/Kit/UI/UITooltipBox.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Tools/RealTime.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"

#include <algorithm>
#include <cmath>

namespace Kiru
{
namespace
{
using VornaEngine::Object;

float TooltipLerp(float from, float to, float factor)
{
    return from + (to - from) * std::clamp(factor, 0.0f, 1.0f);
}
}  // namespace

UITooltipBox* UITooltipBox::s_Instance = nullptr;

void UITooltipBox::Ctor()
{
    VornaEngine::ScriptBehaviour::Ctor();
    fadeSpeed = 10.0f;
    scaleOnFade = true;
}

void UITooltipBox::Awake()
{
    s_Instance = this;
}

void UITooltipBox::OnDestroy()
{
    s_Instance = nullptr;
}

bool UITooltipBox::GetIsVisible()
{
    return Object::IsAlive(s_Instance) && s_Instance->m_Target == 1.0f;
}

void UITooltipBox::Show(dorvan::String* text)
{
    if (Object::IsAlive(s_Instance))
        s_Instance->SetText(text);
}

void UITooltipBox::Start()
{
    m_Trans = GetTransform();
    m_Widgets = GetGameObject()->GetComponentsInChildren<UIElement>();
    m_Pos = m_Trans->GetLocalPosition();
    if (!Object::IsAlive(viewCamera))
        viewCamera = KiruTools::FindCameraForLayer(GetGameObject()->GetLayer());
    SetAlpha(0.0f);
}

void UITooltipBox::SetAlpha(float value)
{
    if (m_Widgets == nullptr)
        return;
    for (UIElement* widget : *m_Widgets)
    {
        if (!Object::IsAlive(widget))
            continue;
        VornaEngine::Color color = widget->GetColor();
        color.a = value;
        widget->SetColor(color);
    }
}

void UITooltipBox::SetText(dorvan::String* text)
{
    if (!Object::IsAlive(textLabel) || dorvan::IsNullOrEmpty(text))
    {
        m_Target = 0.0f;
        return;
    }
    if (m_Trans == nullptr)
        m_Trans = GetTransform();
    m_Target = 1.0f;
    textLabel->set_text(text);

    m_Pos = VornaEngine::Input::GetMousePosition();
    VornaEngine::Transform* labelTransform = textLabel->GetTransform();
    const Vector3 o = labelTransform->GetLocalPosition();
    const Vector3 s = labelTransform->GetLocalScale();
    const VornaEngine::Vector2 measured = textLabel->get_measuredSize();
    m_Size = Vector3(measured.x * s.x, measured.y * s.y, 0.0f);

    if (Object::IsAlive(background))
    {
        const VornaEngine::Vector4 b = background->GetBorder();
        m_Size.x += b.x + b.z + (o.x - b.x) * 2.0f;
        m_Size.y += b.y + b.w + (-o.y - b.y) * 2.0f;
        background->SetWidth(KiruMathUtil::RoundEvenToInt(m_Size.x));
        background->SetHeight(KiruMathUtil::RoundEvenToInt(m_Size.y));
    }

    const float screenWidth = static_cast<float>(VornaEngine::Screen::GetWidth());
    const float screenHeight = static_cast<float>(VornaEngine::Screen::GetHeight());
    if (Object::IsAlive(viewCamera))
    {
        float vx = std::clamp(m_Pos.x / screenWidth, 0.0f, 1.0f);
        float vy = std::clamp(m_Pos.y / screenHeight, 0.0f, 1.0f);
        VornaEngine::Transform* parent = m_Trans->GetParent();
        const float parentScale = parent != nullptr ? parent->GetLossyScale().y : 1.0f;
        const float visible = viewCamera->GetOrthographicSize() / parentScale;
        const float ratio = screenHeight * 0.5f / visible;
        const float mx = ratio * m_Size.x / screenWidth;
        const float my = ratio * m_Size.y / screenHeight;
        vx = std::min(vx, 1.0f - mx);
        vy = std::max(vy, my);
        m_Trans->SetPosition(viewCamera->ViewportToWorldPoint(Vector3(vx, vy, m_Pos.z)));
        m_Pos = m_Trans->GetLocalPosition();
        m_Pos.x = KiruMathUtil::RoundEven(m_Pos.x);
        m_Pos.y = KiruMathUtil::RoundEven(m_Pos.y);
        m_Trans->SetLocalPosition(m_Pos);
    }
    else
    {
        if (m_Pos.x + m_Size.x > screenWidth)
            m_Pos.x = screenWidth - m_Size.x;
        if (m_Pos.y - m_Size.y < 0.0f)
            m_Pos.y = m_Size.y;
        m_Pos.x -= screenWidth * 0.5f;
        m_Pos.y -= screenHeight * 0.5f;
    }
}

void UITooltipBox::Update()
{
    if (m_Current == m_Target)
        return;
    m_Current = TooltipLerp(m_Current, m_Target, RealTime::GetDeltaTime() * fadeSpeed);
    if (std::fabs(m_Current - m_Target) < 0.001f)
        m_Current = m_Target;
    SetAlpha(m_Current * m_Current);
    if (scaleOnFade)
    {
        if (m_Trans == nullptr)
            m_Trans = GetTransform();
        const Vector3 offset(m_Size.x * 0.25f, -m_Size.y * 0.25f, m_Size.z * 0.25f);
        const float scale = 1.5f - m_Current * 0.5f;
        m_Trans->SetLocalScale(Vector3(scale, scale, scale));
        const Vector3 from = m_Pos - offset;
        m_Trans->SetLocalPosition(Vector3(TooltipLerp(from.x, m_Pos.x, m_Current), TooltipLerp(from.y, m_Pos.y, m_Current),
                                          TooltipLerp(from.z, m_Pos.z, m_Current)));
    }
}

DORVAN_DEFINE_CLASS(UITooltipBox, "", "UITooltipBox", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("viewCamera", &UITooltipBox::viewCamera);
    c.Field("textLabel", &UITooltipBox::textLabel);
    c.Field("background", &UITooltipBox::background);
    c.Field("fadeSpeed", &UITooltipBox::fadeSpeed);
    c.Field("scaleOnFade", &UITooltipBox::scaleOnFade);
    c.Field("mTrans", &UITooltipBox::m_Trans, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("mTarget", &UITooltipBox::m_Target, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("mCurrent", &UITooltipBox::m_Current, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("mPos", &UITooltipBox::m_Pos, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("mSize", &UITooltipBox::m_Size, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("mWidgets", &UITooltipBox::m_Widgets, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.StaticField("mInstance", &UITooltipBox::s_Instance, dorvan::kFieldFamily);
    c.Constructor<&UITooltipBox::Ctor>();
    c.Method<&UITooltipBox::Awake>("Awake", dorvan::kMethodPrivate);
    c.Method<&UITooltipBox::OnDestroy>("OnDestroy", dorvan::kMethodPrivate);
    c.Method<&UITooltipBox::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&UITooltipBox::Update>("Update", dorvan::kMethodPrivate);
    c.Method<&UITooltipBox::SetText>("SetText", dorvan::kMethodVirtual | dorvan::kMethodPrivate);
    c.Method<&UITooltipBox::SetAlpha>("SetAlpha", dorvan::kMethodVirtual | dorvan::kMethodPrivate);
    c.Method<&UITooltipBox::GetIsVisible>("get_isVisible");
    c.Method<&UITooltipBox::Show>("Show");
}
}  // namespace Kiru
