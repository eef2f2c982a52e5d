#pragma once

// A GUID stored as a field: a structure of its four words, "data[0]" to "data[3]".

#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/Serialize/SerializeTraits.h"

template<>
struct SerializeTraits<GUID>
{
    static const char* GetTypeString() { return "GUID"; }
    static constexpr bool kIsBasic = false;
    static constexpr size_t kMinimumSerializedSize = 16;
    static constexpr bool kMayHoldReferences = false;
    template<class TransferFunction>
    static void Transfer(GUID& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.data[0], "data[0]");
        transfer.Transfer(data.data[1], "data[1]");
        transfer.Transfer(data.data[2], "data[2]");
        transfer.Transfer(data.data[3], "data[3]");
    }
};
