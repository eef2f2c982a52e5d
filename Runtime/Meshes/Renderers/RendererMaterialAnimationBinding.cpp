/*
 * Packs which shader property, which component and which kind of value a curve drives into one
 * 32-bit word, then reads or writes that value on a renderer. GenerateBinding parses the attribute
 * text into the word with a name hash in it, and BindValue swaps the hash for an interned id.
 * GetFloatValue and SetFloatValue unpack the result through DecodeBound. Nothing here is kept per
 * renderer, so the bound index must carry all they need.
 */
#include "Runtime/Meshes/Renderers/RendererMaterialAnimationBinding.h"

#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Player/Modules/GenericBinding.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include <cstring>
#include <string>

namespace
{
RendererMaterialAnimationBinding* gRendererMaterialBinding = nullptr;

using Binding = RendererMaterialAnimationBinding;

constexpr char kMaterialPrefix[] = "material.";

struct BoundProperty
{
    FastPropertyName name;
    uint32_t kind = 0;
    int component = 0;
};

// False when the bound index names no property.
bool DecodeBound(const BoundTarget& bound, BoundProperty& property)
{
    // Unpacked as unsigned, so that the shift by 30 brings in zeros. For example 0x50000007 gives
    // id 7, kind 1 (colour) and component 1 (g).
    const uint32_t word = static_cast<uint32_t>(bound.GetBoundIndex());
    const uint32_t id = word & Binding::kPropertyMask;
    // An id field of all ones is the mark BindValue writes for a name it could not resolve.
    if (id == Binding::kPropertyMask)
        return false;
    property.name = FastPropertyName::FromId(static_cast<int32_t>(id));
    property.kind = word >> Binding::kKindShift;
    property.component = static_cast<int>((word >> Binding::kComponentShift) & 3);
    return true;
}

// The component selected by a letter after the property name, or -1.
int ComponentOf(char letter, uint32_t& kind)
{
    const char* const colors = "rgba";
    const char* const vectors = "xyzw";
    // Both alphabets are tested at the same index, which is itself the component: 'b' gives colour
    // 2, 'w' gives vector 3. No letter is in both strings, so the order of the tests is free.
    // Without a match kind keeps the caller's value.
    for (int i = 0; i < 4; ++i)
    {
        if (letter == colors[i])
        {
            kind = Binding::kColorComponent;
            return i;
        }
        if (letter == vectors[i])
        {
            kind = Binding::kVectorComponent;
            return i;
        }
    }
    return -1;
}
}

void RendererMaterialAnimationBinding::Register()
{
    AnimationBindings::RegisterSingleBinding(Renderer::kClassID, gRendererMaterialBinding);
}

void RendererMaterialAnimationBinding::Unregister()
{
    AnimationBindings::UnregisterSingleBinding(gRendererMaterialBinding);
}

float RendererMaterialAnimationBinding::GetFloatValue(const BoundTarget& bound) const
{
    BoundProperty property;
    if (!DecodeBound(bound, property))
        return 0.0f;
    const Renderer& renderer = *static_cast<const Renderer*>(bound.targetObject);
    // The block comes first because SetFloatValue writes there, so an animated value reads back. A
    // name the block does not hold under this kind falls through to the materials.
    if (const MaterialPropertyBlock* block = renderer.GetPropertyBlock())
    {
        if (property.kind == kVectorComponent)
        {
            if (const float* values = block->FindVector(property.name))
                return values[property.component];
        }
        else if (property.kind == kColorComponent)
        {
            float rgba[4];
            if (block->GetColor(property.name, rgba))
                return rgba[property.component];
        }
        else if (property.kind == kFloat)
        {
            if (const float* value = block->FindFloat(property.name))
                return *value;
        }
    }
    for (int slot = 0; slot < renderer.GetMaterialCount(); ++slot)
    {
        Material* material = renderer.GetMaterial(slot);
        // Empty slots and materials without the property are passed over; the first one that has
        // it decides the result.
        if (material == nullptr || !material->HasProperty(property.name))
            continue;
        if (property.kind == kVectorComponent || property.kind == kColorComponent)
        {
            // Vectors are read as colours too: x, y, z, w line up with r, g, b, a, so the
            // component index fits both kinds.
            const Vector4f color = material->GetColor(property.name);
            const float components[4] = {color.x, color.y, color.z, color.w};
            return components[property.component];
        }
        if (property.kind == kFloat)
            return material->GetFloat(property.name);
        // Kind 3 fits in the two bits but is no enumerator; it reads 0 here and writes nothing in
        // SetFloatValue.
        return 0.0f;
    }
    return 0.0f;
}

void RendererMaterialAnimationBinding::SetFloatValue(const BoundTarget& bound, float value) const
{
    BoundProperty property;
    if (!DecodeBound(bound, property))
        return;
    Renderer& renderer = *static_cast<Renderer*>(bound.targetObject);
    // Reached after decoding succeeds, so a curve bound to no property does not create a block.
    MaterialPropertyBlock& block = renderer.GetOrCreatePropertyBlock();
    if (property.kind == kVectorComponent)
        block.SetFloatComponent(property.name, 4, property.component, value);
    else if (property.kind == kColorComponent)
        block.SetColorComponent(property.name, 4, property.component, value);
    else if (property.kind == kFloat)
        block.SetFloat(property.name, value);
    renderer.UpdatePropertyBlockHash();
}

bool RendererMaterialAnimationBinding::GenerateBinding(const char* attribute, bool isObjectReference,
                                                       GenericBinding& binding) const
{
    if (isObjectReference || attribute == nullptr ||
        std::strncmp(attribute, kMaterialPrefix, sizeof(kMaterialPrefix) - 1) != 0)
        return false;
    // sizeof counts the terminating zero, so one less is the prefix length, 9.
    const char* const part = attribute + sizeof(kMaterialPrefix) - 1;
    // The name ends at the first dot: "_Color.g" gives "_Color" and 'g', while "_A.b.c" is refused
    // because its suffix is longer than one letter.
    const char* const dot = std::strchr(part, '.');
    std::string name;
    // Without a suffix the whole rest is the name and these defaults stand: a plain float,
    // component 0.
    uint32_t kind = kFloat;
    int component = 0;
    if (dot == nullptr)
        name = part;
    else
    {
        // Exactly one letter after the dot.
        if (dot[1] == '\0' || dot[2] != '\0')
            return false;
        component = ComponentOf(dot[1], kind);
        // Must be refused before the packing below, where -1 cast to unsigned would fill the
        // component and kind bits.
        if (component < 0)
            return false;
        name.assign(part, dot);
    }
    // For "_Color.g" component 1 adds 0x10000000 and kind 1 adds 0x40000000, so the top hex digit
    // is 5 above the low 28 bits of the hash.
    binding.attribute = (HashPropertyName(name.c_str()) & kPropertyMask) |
                        (static_cast<uint32_t>(component) << kComponentShift) | (kind << kKindShift);
    // Interned now, so that BindValue finds the name from its hash.
    FastPropertyName interned(name.c_str());
    return true;
}

int RendererMaterialAnimationBinding::BindValue(Object&, const GenericBinding& binding, BoundTarget& bound) const
{
    const int32_t id = FastPropertyName::FindByHash(binding.attribute & kPropertyMask).GetId();
    // Ids that do not fit in 28 bits (the built-in tables' tagged ids) would name another property once
    // masked: they bind to none.
    const uint32_t property =
        id >= 0 && static_cast<uint32_t>(id) < kPropertyMask ? static_cast<uint32_t>(id) : kPropertyMask;
    // Component and kind stay in the top four bits. With id 7 the word above becomes 0x50000007;
    // unresolved, it becomes 0x5FFFFFFF, which DecodeBound refuses.
    bound.SetBoundIndex(static_cast<int32_t>((binding.attribute & ~kPropertyMask) | property));
    return kFloatValue;
}
