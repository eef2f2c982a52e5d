#include "Scripts/Kit/UI/UIViewportCamera.h"

#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Kit/KitAssembly.h"

namespace Kiru
{
void UIViewportCamera::Ctor()
{
    VornaEngine::ScriptBehaviour::Ctor();
    fullSize = 1.0f;
}

void UIViewportCamera::Start()
{
    m_Cam = GetGameObject()->GetComponent<VornaEngine::Camera>();
    if (!VornaEngine::Object::IsAlive(sourceCamera))
        sourceCamera = VornaEngine::Camera::GetMain();
}

void UIViewportCamera::LateUpdate()
{
    using VornaEngine::Object;
    if (!Object::IsAlive(topLeft) || !Object::IsAlive(bottomRight) || !Object::IsAlive(sourceCamera) ||
        !Object::IsAlive(m_Cam))
        return;
    const VornaEngine::Vector3 tl = sourceCamera->WorldToScreenPoint(topLeft->GetPosition());
    const VornaEngine::Vector3 br = sourceCamera->WorldToScreenPoint(bottomRight->GetPosition());
    const float width = static_cast<float>(VornaEngine::Screen::GetWidth());
    const float height = static_cast<float>(VornaEngine::Screen::GetHeight());
    const VornaEngine::Rect rect(tl.x / width, br.y / height, (br.x - tl.x) / width, (tl.y - br.y) / height);
    const float size = fullSize * rect.height;
    if (m_Cam->GetRect() != rect)
        m_Cam->SetRect(rect);
    if (m_Cam->GetOrthographicSize() != size)
        m_Cam->SetOrthographicSize(size);
}

DORVAN_DEFINE_CLASS(UIViewportCamera, "", "UIViewportCamera", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("worldCamera", &UIViewportCamera::sourceCamera);
    c.Field("topLeftMarker", &UIViewportCamera::topLeft);
    c.Field("bottomRightMarker", &UIViewportCamera::bottomRight);
    c.Field("fullHeightSize", &UIViewportCamera::fullSize);
    c.Field("ownCamera", &UIViewportCamera::m_Cam, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&UIViewportCamera::Ctor>();
    c.Method<&UIViewportCamera::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&UIViewportCamera::LateUpdate>("LateUpdate", dorvan::kMethodPrivate);
}
}  // namespace Kiru
