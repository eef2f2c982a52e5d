#pragma once

// The custom animation bindings: how an animation clip reads and writes a property that is not a
// plain serialized field of its class. A class's module registers its binding under a binding index
// when the class initialises; the animation system looks the binding up by that index when it binds
// a curve. The table sits below both sides, so neither needs the other. Main thread only.

#include <cstdint>
#include <string>

class Object;
struct GenericBinding;

class IAnimationBinding
{
public:
    virtual ~IAnimationBinding() = default;

    virtual float GetFloatValue(Object& target) const = 0;
    virtual void SetFloatValue(Object& target, float value) const = 0;
    virtual void SetPPtrValue(Object& target, int32_t instanceID) const = 0;
    virtual int32_t GetPPtrValue(Object& target) const = 0;
    // True when the attribute names a property of this binding; may fill in the binding record.
    virtual bool GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& binding) const = 0;
    // The value type of the bound property.
    virtual int BindValue() const = 0;
    // Names for tools; empty by default.
    virtual std::string SerializedPropertyPathToCurveAttribute(const char*) const { return ""; }
    virtual std::string CurveAttributeToSerializedPath(const char*) const { return ""; }
};

namespace AnimationBindings
{
constexpr int kBindingCount = 32;

// A binding index outside 0..kBindingCount-1 is ignored. The binding stays owned by its registrant,
// which unregisters it before freeing it.
void RegisterBinding(int classID, int bindingIndex, IAnimationBinding* binding);
void UnregisterBinding(int bindingIndex);
// Null when nothing is registered under the index.
IAnimationBinding* GetBinding(int bindingIndex);
// The class the binding under the index serves; 0 when none.
int GetBindingClassID(int bindingIndex);
}  // namespace AnimationBindings
