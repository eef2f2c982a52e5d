#pragma once

// The custom animation bindings: how an animation clip reads and writes a property that is not a
// plain serialized field of its class. A class's module registers its binding under a binding index
// when the class initialises; the animation system looks the binding up by that index when it binds
// a curve. The table sits below both sides, so neither needs the other. Main thread only.

#include <cstdint>
#include <string>

class IAnimationBinding;
class Object;
struct GenericBinding;

// What binding one GenericBinding against a scene object gives. It owns nothing: whoever binds tracks
// the lifetime of the target object.
struct BoundTarget
{
    // The address of a bound field; for a custom binding, its payload (a material slot, a property
    // index, a channel index) in the low 32 bits, which GetBoundIndex reads.
    uintptr_t targetPtr = 0;
    // 0 unbound; for a custom binding, its binding index.
    int32_t bindType = 0;
    IAnimationBinding* customBinding = nullptr;
    // The bound component; null while unbound.
    Object* targetObject = nullptr;

    int32_t GetBoundIndex() const { return static_cast<int32_t>(static_cast<uint32_t>(targetPtr)); }
    void SetBoundIndex(int32_t index) { targetPtr = static_cast<uint32_t>(index); }
};

class IAnimationBinding
{
public:
    // Value type codes BindValue answers, besides the class ID of a referenced object type.
    static constexpr int kFloatValue = 100002;
    static constexpr int kBoolValue = 100001;
    static constexpr int kNotBound = -1;

    virtual ~IAnimationBinding() = default;

    // The operations on a bound value take the record that BindValue filled; its target object is a
    // component of the class the binding is registered for.
    virtual float GetFloatValue(const BoundTarget& bound) const = 0;
    virtual void SetFloatValue(const BoundTarget& bound, float value) const = 0;
    virtual void SetPPtrValue(const BoundTarget& bound, int32_t instanceID) const = 0;
    virtual int32_t GetPPtrValue(const BoundTarget& bound) const = 0;
    // True when the attribute text names a property of this binding; then it stores the binding's
    // attribute. isObjectReference: the curve's values are object references rather than floats.
    virtual bool GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& binding) const = 0;
    // Resolves the binding against the target component: fills in the bound record's index and
    // answers the value type code, or kNotBound.
    virtual int BindValue(Object& target, const GenericBinding& binding, BoundTarget& bound) const = 0;
    // Names for tools; empty by default.
    virtual std::string SerializedPropertyPathToCurveAttribute(Object&, const char*) const { return ""; }
    virtual std::string CurveAttributeToSerializedPropertyPath(const BoundTarget&) const { return ""; }
};

namespace AnimationBindings
{
constexpr int kBindingCount = 25;

// A binding index outside 0..kBindingCount-1 is ignored. The binding stays owned by its registrant,
// which unregisters it before freeing it.
void RegisterBinding(int classID, int bindingIndex, IAnimationBinding* binding);
void UnregisterBinding(int bindingIndex);
// Null when nothing is registered under the index.
IAnimationBinding* GetBinding(int bindingIndex);
// The class the binding under the index serves; 0 when none.
int GetBindingClassID(int bindingIndex);

// The one instance of a binding class, made on the first registration under Binding::kBindingIndex and
// freed, after it is unregistered, by UnregisterSingleBinding.
template<class Binding>
void RegisterSingleBinding(int classID, Binding*& instance)
{
    if (instance == nullptr)
        instance = new Binding();
    RegisterBinding(classID, Binding::kBindingIndex, instance);
}
template<class Binding>
void UnregisterSingleBinding(Binding*& instance)
{
    if (GetBinding(Binding::kBindingIndex) == instance)
        UnregisterBinding(Binding::kBindingIndex);
    delete instance;
    instance = nullptr;
}

// Binds through the custom binding under the index: the component must be of the binding's class or
// derived from it. Answers the binding's value type code and fills in the bound record (bind type =
// the index, the binding, the component, the binding's payload); answers kNotBound and leaves the
// record untouched when there is no such binding, the component is of another class or the binding
// refuses it.
int BindCustomValue(int bindingIndex, Object& component, const GenericBinding& binding, BoundTarget& bound);
}  // namespace AnimationBindings
