#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>

// A colour as "ColorRGBA" with children "r", "g", "b", "a". In a type tree the colour's node carries the
// small-struct flag 0x200000 and each channel meta flag 1.
struct SerializedColorRGBA
{
    static constexpr uint32_t kNodeFlag = 0x200000;
    static constexpr uint32_t kChannelMetaFlag = 0x1;

    ColorRGBAf& value;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (requires { transfer.TransferColorRGBAf(value); })
        {
            transfer.TransferColorRGBAf(value);
            return;
        }
        else if constexpr (TransferFunction::IsTypeTree())
            transfer.GetCurrentNode()->m_MetaFlag |= kNodeFlag;
        transfer.Transfer(value.r, "r", kChannelMetaFlag);
        transfer.Transfer(value.g, "g", kChannelMetaFlag);
        transfer.Transfer(value.b, "b", kChannelMetaFlag);
        transfer.Transfer(value.a, "a", kChannelMetaFlag);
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
