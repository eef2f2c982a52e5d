/*
 * Decides which material a graphic draws with beneath masks. get_material first refreshes the mask
 * state if it is stale, then takes a copy from StencilMaterialCache, which shares copies by source
 * material and stencil reference. A graphic holds at most one counted use, in stencilCopy, and
 * gives it back when its material is dirtied or it is disabled. Mask changes, enabling and a new
 * parent only mark the state stale; the walk up the ancestors waits for the next request.
 * ObjectDisposal chooses between immediate and deferred destruction.
 */
#include "Scripts/UI/Graphics/MaskableUiGraphic.h"

#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Assets/Materials.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Objects/Transform.h"

#include <string>

namespace VornaEngine::UI
{
dorvan::List<StencilCopyEntry*>* StencilMaterialCache::s_Entries = nullptr;

namespace
{
using MaskComponentList = dorvan::List<Component*>;

// The transform's components that are stencil masks, in component order.
void CollectMasks(Transform* transform, MaskComponentList* results)
{
    // Cleared here, so a caller can reuse one list for every step of its walk up the hierarchy.
    results->Clear();
    MaskComponentList* all = ListPool<Component>::Take();
    transform->GetComponents<Component>(all);
    for (int32_t i = 0; i < all->Count(); ++i)
        if (dynamic_cast<IStencilMask*>((*all)[i]) != nullptr)
            results->Add((*all)[i]);
    ListPool<Component>::Give(all);
}

dorvan::String* StencilPropertyName(const char* name)
{
    return dorvan::NewStringUtf8(name);
}
}  // namespace

// --- MaskableUiGraphic

void MaskableUiGraphic::Ctor()
{
    joinsMasks = true;
    // Stale from the start, so the first get_material computes the mask state.
    maskStateStale = true;
    UiGraphic::Ctor();
}

void MaskableUiGraphic::set_joinsMasks(bool value)
{
    if (get_joinsMasks() == value)
        return;
    joinsMasks = value;
    MarkMaterialDirty();
}

int32_t MaskableUiGraphic::StencilDepthAbove(Transform* transform)
{
    int32_t depth = 0;
    MaskComponentList* masks = ListPool<Component>::Take();
    // Starts at the parent: a mask on the graphic's own object does not add to its depth.
    for (Transform* current = transform->GetParent(); current != nullptr; current = current->GetParent())
    {
        CollectMasks(current, masks);
        for (int32_t i = 0; i < masks->Count(); ++i)
            if (dynamic_cast<IStencilMask*>((*masks)[i])->IsMasking())
            {
                // An ancestor counts once however many masks it has. The clamp keeps the reference
                // within eight bits: depth 8 gives (1 << 8) - 1 = 255.
                depth = depth + 1 > kMaxStencilDepth ? kMaxStencilDepth : depth + 1;
                break;
            }
    }
    ListPool<Component>::Give(masks);
    return depth;
}

void MaskableUiGraphic::RecomputeMaskState()
{
    stencilDepth = StencilDepthAbove(GetTransform());
    underMask = false;
    MaskComponentList* masks = ListPool<Component>::Take();
    // Any mask component on an ancestor sets underMask, even one that is not masking now, so
    // underMask can be true with a depth of 0. When joinsMasks is false the loop does not run and
    // underMask stays false.
    for (Transform* current = GetTransform()->GetParent(); get_joinsMasks() && current != nullptr; current = current->GetParent())
    {
        CollectMasks(current, masks);
        if (masks->Count() > 0)
        {
            underMask = true;
            break;
        }
    }
    maskStateStale = false;
    ListPool<Component>::Give(masks);
}

Material* MaskableUiGraphic::get_material()
{
    if (StoredBool(maskStateStale))
        RecomputeMaskState();
    if (get_underMask())
    {
        // Depth 1 asks for reference 1, depth 2 for 3, depth 3 for 7. Depth 0 gives 0, for which
        // Acquire returns null, and the unmasked material below is used. After a null result the
        // field stays empty, so the next call tries again.
        if (!VornaEngine::Object::IsAlive(stencilCopy))
            stencilCopy = StencilMaterialCache::Acquire(UiGraphic::get_material(), (1 << stencilDepth) - 1);
        if (VornaEngine::Object::IsAlive(stencilCopy))
            return stencilCopy;
    }
    return UiGraphic::get_material();
}

void MaskableUiGraphic::ReleaseMaskMaterial()
{
    // Release ignores a null or destroyed copy. Clearing the field afterwards keeps a second call
    // from taking away a use that belongs to another graphic.
    StencilMaterialCache::Release(stencilCopy);
    stencilCopy = nullptr;
}

void MaskableUiGraphic::MarkMaterialDirty()
{
    UiGraphic::MarkMaterialDirty();
    // The copy was made from the material as it was before, so it is given back and the next
    // get_material acquires a fresh one.
    ReleaseMaskMaterial();
}

void MaskableUiGraphic::OnMaskChanged()
{
    maskStateStale = true;
    MarkMaterialDirty();
}

void MaskableUiGraphic::OnEnable()
{
    UiGraphic::OnEnable();
    // The ancestors' masks may have changed while the graphic was disabled.
    maskStateStale = true;
}

void MaskableUiGraphic::OnDisable()
{
    UiGraphic::OnDisable();
    // Without this a disabled graphic would keep its use counted and the shared copy alive.
    ReleaseMaskMaterial();
}

void MaskableUiGraphic::OnTransformParentChanged()
{
    UiGraphic::OnTransformParentChanged();
    maskStateStale = true;
}

// --- StencilMaterialCache

dorvan::List<StencilCopyEntry*>* StencilMaterialCache::Entries()
{
    if (s_Entries == nullptr)
    {
        StaticClass();
        s_Entries = dorvan::List<StencilCopyEntry*>::New();
    }
    return s_Entries;
}

Material* StencilMaterialCache::Acquire(Material* baseMaterial, int32_t stencilId)
{
    if (stencilId <= 0 || !VornaEngine::Object::IsAlive(baseMaterial))
        return nullptr;
    dorvan::List<StencilCopyEntry*>* entries = Entries();
    if (!baseMaterial->HasProperty(StencilPropertyName(kStencilReference)))
    {
        // Reported at every try: the graphic renders unmasked with its base material.
        const std::string message = "Material " + dorvan::ToUtf8(baseMaterial->GetName()) +
                                    " has no stencil reference property (" + kStencilReference + "): it cannot be masked.";
        Debug::LogLevel1(dorvan::NewStringUtf8(message), baseMaterial);
        return nullptr;
    }
    // Both the source and the reference must match. Two graphics with one material at depth 1
    // share a copy with users at 2; a third at depth 2 gets its own copy with reference 3.
    for (int32_t i = 0; i < entries->Count(); ++i)
    {
        StencilCopyEntry* entry = (*entries)[i];
        if (VornaEngine::Object::CompareBaseObjects(entry->sourceMaterial, baseMaterial) && entry->stencilRef == stencilId)
        {
            ++entry->users;
            return entry->stencilMaterial;
        }
    }
    auto* entry = dorvan::New<StencilCopyEntry>();
    // The first caller's use is counted here; later callers add theirs in the search above.
    entry->users = 1;
    entry->sourceMaterial = baseMaterial;
    auto* copy = dorvan::New<Material>();
    copy->CtorWithMaterial(baseMaterial);
    const std::string name = "Stencil Copy " + std::to_string(stencilId) + " of " + dorvan::ToUtf8(baseMaterial->GetName()) + " (masked)";
    copy->SetName(dorvan::NewStringUtf8(name));
    copy->SetHideFlags(13);
    entry->stencilMaterial = copy;
    entry->stencilRef = stencilId;
    // The comparison property is optional: without it only the reference is set on the copy. The
    // reference property was checked before the search.
    if (baseMaterial->HasProperty(StencilPropertyName(kStencilComparison)))
        copy->SetInt(StencilPropertyName(kStencilComparison), kCompareEqual);
    copy->SetInt(StencilPropertyName(kStencilReference), stencilId);
    entries->Add(entry);
    return copy;
}

void StencilMaterialCache::Release(Material* copy)
{
    if (!VornaEngine::Object::IsAlive(copy))
        return;
    dorvan::List<StencilCopyEntry*>* entries = Entries();
    for (int32_t i = 0; i < entries->Count(); ++i)
    {
        StencilCopyEntry* entry = (*entries)[i];
        if (!VornaEngine::Object::CompareBaseObjects(entry->stencilMaterial, copy))
            continue;
        // Two users need two releases: the first leaves the count at 1, the second discards the
        // copy and drops its entry. Each Acquire that returned a copy must therefore be matched by
        // one Release.
        if (--entry->users == 0)
        {
            ObjectDisposal::DiscardNow(entry->stencilMaterial);
            entry->sourceMaterial = nullptr;
            // Removing shifts the later entries down, which does no harm because the loop ends
            // right after.
            entries->RemoveAt(i);
        }
        return;
    }
}

// --- ObjectDisposal

void ObjectDisposal::Discard(VornaEngine::Object* object)
{
    if (!VornaEngine::Object::IsAlive(object))
        return;
    if (!Application::GetIsPlaying())
    {
        VornaEngine::Object::DestroyImmediate(object);
        return;
    }
    // Destroy acts only at the end of the frame, so the object is detached now and the parent no
    // longer counts it among its children meanwhile.
    if (auto* gameObject = dorvan::As<GameObject>(object))
        gameObject->GetTransform()->SetParent(nullptr);
    VornaEngine::Object::Destroy(object);
}

void ObjectDisposal::DiscardNow(VornaEngine::Object* object)
{
    if (object == nullptr)
        return;
    // Immediate only in the editor; in a player Destroy leaves the object in place until the end
    // of the frame.
    if (Application::GetIsEditor())
        VornaEngine::Object::DestroyImmediate(object);
    else
        VornaEngine::Object::Destroy(object);
}

// --- registration

DORVAN_DEFINE_INTERFACE(IStencilMask, "VornaEngine.UI", "IStencilMask", kUIAssemblyName)
{
    c.AbstractMethod<bool()>("IsMasking");
}

DORVAN_DEFINE_INTERFACE(IMaskListener, "VornaEngine.UI", "IMaskListener", kUIAssemblyName)
{
    c.AbstractMethod<void()>("OnMaskChanged");
}

DORVAN_DEFINE_CLASS(MaskableUiGraphic, "VornaEngine.UI", "MaskableUiGraphic", kUIAssemblyName, UiGraphic)
{
    c.Flags(dorvan::kTypeAbstract);
    c.Implements<IMaskListener>();
    c.Field("joinsMasks", &MaskableUiGraphic::joinsMasks, dorvan::kFieldFamily);
    c.Field("stencilCopy", &MaskableUiGraphic::stencilCopy, dorvan::kFieldFamily);
    c.Field("underMask", &MaskableUiGraphic::underMask, dorvan::kFieldFamily);
    c.Field("stencilDepth", &MaskableUiGraphic::stencilDepth, dorvan::kFieldFamily);
    c.Field("maskStateStale", &MaskableUiGraphic::maskStateStale, dorvan::kFieldPrivate);
    c.Constructor<&MaskableUiGraphic::Ctor>();
    c.Method<&MaskableUiGraphic::OnMaskChanged>("OnMaskChanged", dorvan::kMethodVirtual);
}

DORVAN_DEFINE_CLASS(StencilCopyEntry, "VornaEngine.UI", "StencilMaterialCache.Entry", kUIAssemblyName, dorvan::Object)
{
    c.Field("sourceMaterial", &StencilCopyEntry::sourceMaterial);
    c.Field("stencilMaterial", &StencilCopyEntry::stencilMaterial);
    c.Field("users", &StencilCopyEntry::users);
    c.Field("stencilRef", &StencilCopyEntry::stencilRef);
}

DORVAN_DEFINE_CLASS(StencilMaterialCache, "VornaEngine.UI", "StencilMaterialCache", kUIAssemblyName, dorvan::Object)
{
    // Abstract and sealed together are how .NET marks a static class, one that cannot be
    // instantiated or derived from.
    c.Flags(dorvan::kTypeAbstract | dorvan::kTypeSealed);
    c.StaticField("s_Entries", &StencilMaterialCache::s_Entries, dorvan::kFieldPrivate);
}
}  // namespace VornaEngine::UI
