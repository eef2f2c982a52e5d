#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>

// A colour as "ColorRGBA" with children "r", "g", "b", "a".
struct SerializedColorRGBA
{
    ColorRGBAf& value;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.r, "r");
        transfer.Transfer(value.g, "g");
        transfer.Transfer(value.b, "b");
        transfer.Transfer(value.a, "a");
    }
};
template<> struct SerializeTraits<SerializedColorRGBA> : RecordSerializeTraits<SerializedColorRGBA, 16, false> {};

// A layer mask as "BitField" with the one child "m_Bits".
struct SerializedBitField
{
    uint32_t& bits;
    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(bits, "m_Bits");
    }
};
template<> struct SerializeTraits<SerializedBitField> : RecordSerializeTraits<SerializedBitField, 4, false> {};
