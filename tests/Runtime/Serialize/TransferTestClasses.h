#pragma once

// Engine classes for the transfer tests: stand-ins registered under class IDs of the engine class table
// whose real classes live in higher subsystems.

#include "Program/EngineClassTable.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Scripting/ScriptingClassList.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "tests/support/ObjectTestSupport.h"

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

template<class T, int ID, class Base>
class SerializeStandIn : public Base
{
public:
    enum { kClassID = ID };
    static const char* GetClassStringStatic() { return FindEngineClassDescription(ID)->name; }

    explicit SerializeStandIn(MemoryLabel label) : Base(label) {}
    int GetClassID() const override { return ID; }

    static void RegisterClass() { RegisterClassAfterBase<T, Base>(&ProduceObjectOfClass<T>, false); }
    static void AddToClassRegistry() { RegisterClassCallbacks(ID, &T::RegisterClass, nullptr, nullptr, nullptr); }
};

// Every kind of field: scalars with an alignment point, a string, arrays of ints and bytes, a weak
// reference, strong references in an array, and a map keyed by name.
class FieldsObject : public SerializeStandIn<FieldsObject, 17, StandInComponent>
{
public:
    explicit FieldsObject(MemoryLabel label) : SerializeStandIn(label) {}

    bool m_Enabled = false;
    int32_t m_Layer = 0;
    std::string m_Name;
    std::vector<int32_t> m_Values;
    std::vector<uint8_t> m_Bytes;
    PPtr<Object> m_Target;
    std::vector<ImmediatePtr<Object>> m_Children;
    std::map<std::string, PPtr<Object>> m_Named;

    DECLARE_OBJECT_TRANSFER()
};

// Three scalars with no alignment point, and a gradient.
class ScalarsObject : public SerializeStandIn<ScalarsObject, 41, StandInComponent>
{
public:
    explicit ScalarsObject(MemoryLabel label) : SerializeStandIn(label) {}
    // Shows that a reset ran: the constructor leaves the weight 0.
    void ResetToDefaults() override { m_Weight = 1.0f; }
    // The repair after loading: a negative count becomes 0. The after-load step notes the count it saw.
    void CheckConsistency() override { m_Count = m_Count < 0 ? 0 : m_Count; }
    void PostLoad(int awakeMode) override
    {
        m_CountAtPostLoad = m_Count;
        SerializeStandIn::PostLoad(awakeMode);
    }
    int32_t m_CountAtPostLoad = INT32_MIN;

    bool m_Flag = false;
    int32_t m_Count = 0;
    float m_Weight = 0;

    DECLARE_OBJECT_TRANSFER()
};

// A script component whose field list a test can extend by one field.
class ScriptObject : public SerializeStandIn<ScriptObject, kClassIDScriptBehaviour, StandInBehaviour>
{
public:
    explicit ScriptObject(MemoryLabel label) : SerializeStandIn(label) {}
    bool IsScriptComponent() const override { return true; }

    int32_t m_Speed = 0;
    int32_t m_Extra = 0;
    bool m_HasExtraField = false;

    DECLARE_OBJECT_TRANSFER()
};

inline void RegisterTransferTestClasses()
{
    RegisterAllClasses();
    StandInComponent::AddToClassRegistry();
    FieldsObject::AddToClassRegistry();
    ScalarsObject::AddToClassRegistry();
    ScriptObject::AddToClassRegistry();
    InitializeEngineClasses();
}

class TransferTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        RegisterTransferTestClasses();
    }
};
