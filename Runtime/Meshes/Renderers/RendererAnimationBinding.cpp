/*
 * Lets the animation bindings read and replace the materials in a renderer's slots.
 * GenerateBinding turns an attribute path into a slot number, BindValue copies that number into
 * the bound record, and the get and set calls use it to reach the slot. The slot is checked
 * against the material count at each access, not when it is bound.
 */
#include "Runtime/Meshes/Renderers/RendererAnimationBinding.h"

#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Player/Modules/GenericBinding.h"

#include <cstdlib>
#include <cstring>

namespace
{
RendererAnimationBinding* gRendererBinding = nullptr;

constexpr char kMaterialSlotPrefix[] = "m_Materials.Array.data[";

// The slot a bound record names, or -1 when the renderer has no such slot.
int BoundSlot(const BoundTarget& bound)
{
    const auto& renderer = *static_cast<const Renderer*>(bound.targetObject);
    const int slot = bound.GetBoundIndex();
    return slot >= 0 && slot < renderer.GetMaterialCount() ? slot : -1;
}
}

void RendererAnimationBinding::Register()
{
    AnimationBindings::RegisterSingleBinding(Renderer::kClassID, gRendererBinding);
}

void RendererAnimationBinding::Unregister()
{
    AnimationBindings::UnregisterSingleBinding(gRendererBinding);
}

void RendererAnimationBinding::SetPPtrValue(const BoundTarget& bound, int32_t instanceID) const
{
    // The list may have become shorter since the slot was bound, and SetMaterialAt does not check
    // its index, so a missing slot is skipped.
    const int slot = BoundSlot(bound);
    if (slot >= 0)
        static_cast<Renderer*>(bound.targetObject)->SetMaterialAt(slot, PPtr<Material>(instanceID));
}

int32_t RendererAnimationBinding::GetPPtrValue(const BoundTarget& bound) const
{
    const int slot = BoundSlot(bound);
    return slot >= 0 ? static_cast<Renderer*>(bound.targetObject)->GetMaterial(slot).GetInstanceID() : 0;
}

bool RendererAnimationBinding::GenerateBinding(const char* attribute, bool isObjectReference,
                                               GenericBinding& binding) const
{
    if (attribute == nullptr || attribute[0] == '\0' || std::strchr(attribute, ']') == nullptr ||
        !StartsWith(attribute, kMaterialSlotPrefix))
        return false;
    // Parsing starts just past the opening bracket, so "m_Materials.Array.data[2]" gives slot 2;
    // sizeof counts the terminating zero, hence the - 1.
    const long slot = StringToLong(attribute + sizeof(kMaterialSlotPrefix) - 1);
    if (slot == -1 || !isObjectReference)
        return false;
    binding.attribute = static_cast<uint32_t>(slot);
    return true;
}

int RendererAnimationBinding::BindValue(Object&, const GenericBinding& binding, BoundTarget& bound) const
{
    bound.SetBoundIndex(static_cast<int32_t>(binding.attribute));
    return kBoundValueType;
}
