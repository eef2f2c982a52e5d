#pragma once

// Wiring one component's value to another's without code. PropertyReference names a field or a
// property of a component and reads and writes it by name, converting between text, integers and
// floats (numbers in the invariant form) when the types differ; PropertyBinding copies between two
// references at a chosen point of the frame, one way or both. Main thread only.

#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Engine/Objects/EngineObject.h"

namespace Kiru
{
class PropertyReference : public dorvan::Object
{
    DORVAN_CLASS(PropertyReference)
public:
    VornaEngine::Component* m_Target;
    dorvan::String* m_Name;
    const dorvan::Field* m_Field;
    const dorvan::Method* m_Getter;
    const dorvan::Method* m_Setter;
    const dorvan::Type* m_PropertyType;

    static PropertyReference* New();
    static PropertyReference* New(VornaEngine::Component* target, dorvan::String* name);

    VornaEngine::Component* GetTarget() { return m_Target; }
    void SetTarget(VornaEngine::Component* target);
    dorvan::String* GetName() { return m_Name; }
    void SetName(dorvan::String* name);
    bool GetIsValid();
    bool GetIsEnabled();
    // Stores both without forgetting the members already looked up.
    void Set(VornaEngine::Component* target, dorvan::String* name);
    void Clear();
    void Reset();

    // The member's class: the property's, else the field's, else System.Void.
    dorvan::Class* GetPropertyType();
    dorvan::Object* Get();
    bool Set(dorvan::Object* value);
    bool Equals(dorvan::Object* other);
    int32_t GetHashCode();
    dorvan::String* ToString();
    static dorvan::String* ToString(VornaEngine::Component* component, dorvan::String* memberName);

    // Converts the value (boxed) from one class to the other in place; false when it cannot.
    static bool Convert(dorvan::Object*& value, dorvan::Class* from, dorvan::Class* to);
    static bool Convert(dorvan::Class* from, dorvan::Class* to);
    static bool Convert(dorvan::Object*& value, dorvan::Class* to);
    bool Convert(dorvan::Object*& value);

private:
    bool Cache();
    bool HasCache() const { return m_Field != nullptr || m_Getter != nullptr || m_Setter != nullptr; }
};

class PropertyBinding : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(PropertyBinding)
public:
    enum Direction : int32_t
    {
        SourceUpdatesTarget = 0,
        TargetUpdatesSource = 1,
        BiDirectional = 2,
    };
    enum UpdateCondition : int32_t
    {
        OnStart = 0,
        OnUpdate = 1,
        OnLateUpdate = 2,
        OnFixedUpdate = 3,
    };

    PropertyReference* source;
    PropertyReference* target;
    int32_t direction;
    int32_t update;
    bool editMode;
    dorvan::Object* m_LastValue;

    void Ctor();
    void Start();
    void Update();
    void LateUpdate();
    void FixedUpdate();
    void OnValidate();
    void UpdateTarget();
};
}  // namespace Kiru
