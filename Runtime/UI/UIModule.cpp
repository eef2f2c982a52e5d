/*
 * Connects the canvas UI to the engine: it registers the UI classes and managed calls, and lends
 * the rect transform two functions through install slots. Through those slots the rect transform
 * can learn a sprite's size and have managed code reapply driven properties.
 */
#include "Runtime/UI/UIModule.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Meshes/Renderers/SpriteRenderer.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIBindings.h"

namespace
{
// False means there is no sprite renderer and leaves every output untouched; true with hasSprite
// false means a renderer without a sprite, with size and boundsMin untouched. A 200 pixel wide
// sprite at 100 pixels per unit gives a width of 2.
bool SpriteSizeOfGameObject(GameObject& gameObject, bool& hasSprite, Vector2f& size, Vector2f& boundsMin)
{
    auto* renderer = static_cast<SpriteRenderer*>(gameObject.FindComponentOfExactClass(SpriteRenderer::kClassID));
    if (renderer == nullptr)
        return false;
    Sprite* sprite = renderer->GetSprite();
    hasSprite = sprite != nullptr;
    if (sprite == nullptr)
        return true;
    const float pixelsPerUnit = sprite->GetPixelsToUnits();
    const Rectf& rect = sprite->GetRect();
    size = pixelsPerUnit != 0.0f ? Vector2f(rect.width / pixelsPerUnit, rect.height / pixelsPerUnit) : Vector2f();
    const Vector3f low = sprite->GetBounds().GetMin();
    boundsMin = Vector2f(low.x, low.y);
    return true;
}

// Does nothing when there is no scripting manager or the managed method is not found.
void ReapplyDrivenProperties(RectTransform& transform)
{
    if (GetScriptingManager() == nullptr)
        return;
    ScriptingInvocation invocation("VornaEngine.dll", "VornaEngine", "RectTransform", "SendReapplyDrivenProperties");
    if (invocation.method.IsNull())
        return;
    invocation.arguments.AddObject(GetOrCreateScriptingWrapper(&transform));
    invocation.InvokeNoExceptionOut();
}
}  // namespace

void RegisterUIClasses()
{
    UI::CanvasRenderer::AddToClassRegistry();
    UI::CanvasGroup::AddToClassRegistry();
    UI::Canvas::AddToClassRegistry();
}

namespace UI
{
void InstallRectTransformServices(bool install)
{
    // Passing false installs null, which takes the function out of the slot again.
    gRectTransformSpriteSize.Install(install ? &SpriteSizeOfGameObject : nullptr);
    gRectTransformReapplyDrivenProperties.Install(install ? &ReapplyDrivenProperties : nullptr);
}
}  // namespace UI

namespace
{
void RegisterUIManagedCalls()
{
    AddModuleInternalCalls(kUIInternalCalls);
}
}  // namespace

void RegisterUIModule()
{
    RegisterModule({&RegisterUIClasses, &RegisterUIManagedCalls});
}
