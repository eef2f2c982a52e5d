#pragma once

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>

// The name of one animated property: the hashed path of its object below the animated root, the hashed
// property, and the class (or script) and custom binding type that interpret it. Clips store it as it
// is; a custom binding (AnimationBindings.h) fills in the attribute from a curve's attribute text.
struct GenericBinding
{
    uint32_t path = 0;
    uint32_t attribute = 0;
    PPtr<Object> script;
    uint16_t classID = 0;
    uint8_t customType = 0;
    uint8_t isPPtrCurve = 0;

    static const char* GetTypeString() { return "GenericBinding"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(path, "path");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(script, "script");
        transfer.Transfer(classID, "classID");
        transfer.Transfer(customType, "customType");
        transfer.Transfer(isPPtrCurve, "isPPtrCurve");
    }
};

static_assert(sizeof(GenericBinding) == 16);

template<> struct SerializeTraits<GenericBinding> : RecordSerializeTraits<GenericBinding, 20, true> {};
