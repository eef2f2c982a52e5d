/*
 * Fits this object's camera to the screen area between two markers. Start finds the cameras, and
 * LateUpdate projects the markers through worldCamera and applies the resulting rectangle and size
 * to ownCamera.
 */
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
    fullHeightSize = 1.0f;
}

void UIViewportCamera::Start()
{
    ownCamera = GetGameObject()->GetComponent<VornaEngine::Camera>();
    // A camera assigned beforehand is kept; the main camera is only the fallback.
    if (!VornaEngine::Object::IsAlive(worldCamera))
        worldCamera = VornaEngine::Camera::GetMain();
}

void UIViewportCamera::LateUpdate()
{
    using VornaEngine::Object;
    if (!Object::IsAlive(topLeftMarker) || !Object::IsAlive(bottomRightMarker) || !Object::IsAlive(worldCamera) ||
        !Object::IsAlive(ownCamera))
        return;
    const VornaEngine::Vector3 tl = worldCamera->WorldToScreenPoint(topLeftMarker->GetPosition());
    const VornaEngine::Vector3 br = worldCamera->WorldToScreenPoint(bottomRightMarker->GetPosition());
    const float width = static_cast<float>(VornaEngine::Screen::GetWidth());
    const float height = static_cast<float>(VornaEngine::Screen::GetHeight());
    // The rectangle is in fractions of the screen with its origin at the bottom left, hence the y
    // of the lower marker. On a 1000 by 500 screen, markers at (100, 400) and (600, 150) give x
    // 0.1, y 0.3, width 0.5 and height 0.5.
    const VornaEngine::Rect rect(tl.x / width, br.y / height, (br.x - tl.x) / width, (tl.y - br.y) / height);
    // Scaling with the height keeps the content the same size on screen when the window grows or
    // shrinks: a half-height window gets half of fullHeightSize.
    const float size = fullHeightSize * rect.height;
    // Written only on a difference, so a still window leaves the camera untouched.
    if (ownCamera->GetRect() != rect)
        ownCamera->SetRect(rect);
    if (ownCamera->GetOrthographicSize() != size)
        ownCamera->SetOrthographicSize(size);
}

DORVAN_DEFINE_CLASS(UIViewportCamera, "", "UIViewportCamera", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("worldCamera", &UIViewportCamera::worldCamera);
    c.Field("topLeftMarker", &UIViewportCamera::topLeftMarker);
    c.Field("bottomRightMarker", &UIViewportCamera::bottomRightMarker);
    c.Field("fullHeightSize", &UIViewportCamera::fullHeightSize);
    c.Field("ownCamera", &UIViewportCamera::ownCamera, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&UIViewportCamera::Ctor>();
    c.Method<&UIViewportCamera::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&UIViewportCamera::LateUpdate>("LateUpdate", dorvan::kMethodPrivate);
}
}  // namespace Kiru
