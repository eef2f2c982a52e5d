/*
 * Derives an orthographic camera's size from its viewport. Start caches the camera and transform
 * and switches the camera to orthographic; Update then recomputes the size each frame, so screen
 * or scale changes are followed without a notification.
 */
#include "Scripts/Kit/UI/UIOrthoSizeFitter.h"

#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Kit/KitAssembly.h"

namespace Kiru
{
void UIOrthoSizeFitter::Start()
{
    cachedCamera = GetGameObject()->GetComponent<VornaEngine::Camera>();
    cachedTransform = GetTransform();
    if (VornaEngine::Object::IsAlive(cachedCamera))
        cachedCamera->SetOrthographic(true);
}

void UIOrthoSizeFitter::Update()
{
    // Covers an object without a camera as well as a camera or transform destroyed after Start.
    if (!VornaEngine::Object::IsAlive(cachedCamera) || !VornaEngine::Object::IsAlive(cachedTransform))
        return;
    const VornaEngine::Rect rect = cachedCamera->GetRect();
    const float screenHeight = static_cast<float>(VornaEngine::Screen::GetHeight());
    // On a screen 720 pixels high, a full viewport at scale 1 gives (720 - 0) * 0.5 = 360; a
    // viewport covering the lower half gives 180.
    const float bottom = rect.yMin() * screenHeight;
    const float top = rect.yMax() * screenHeight;
    const float size = (top - bottom) * 0.5f * cachedTransform->GetLossyScale().y;
    // The tolerant comparison keeps rounding noise from rewriting the camera every frame.
    if (!VornaEngine::Mathf::Approximately(size, cachedCamera->GetOrthographicSize()))
        cachedCamera->SetOrthographicSize(size);
}

DORVAN_DEFINE_CLASS(UIOrthoSizeFitter, "", "UIOrthoSizeFitter", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    VornaEngine::RequiresComponentAttribute::Declare(c.GetClass(), {VornaEngine::Camera::StaticClass()});
    c.Field("cachedCamera", &UIOrthoSizeFitter::cachedCamera, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("cachedTransform", &UIOrthoSizeFitter::cachedTransform, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Method<&UIOrthoSizeFitter::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&UIOrthoSizeFitter::Update>("Update", dorvan::kMethodPrivate);
}
}  // namespace Kiru
