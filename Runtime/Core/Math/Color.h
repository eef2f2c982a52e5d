#pragma once

#include <cmath>
#include <cstdint>

// Four bytes r, g, b, a; as one little-endian 32-bit word red is the low byte.
struct ColorRGBA32
{
    uint8_t r = 0, g = 0, b = 0, a = 0;

    ColorRGBA32() = default;
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}
    static constexpr ColorRGBA32 FromUInt32(uint32_t rgba)
    {
        return ColorRGBA32(uint8_t(rgba), uint8_t(rgba >> 8), uint8_t(rgba >> 16), uint8_t(rgba >> 24));
    }
    constexpr uint32_t GetUInt32() const { return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24); }

    bool operator==(const ColorRGBA32& c) const { return GetUInt32() == c.GetUInt32(); }

    // Serialized as "ColorRGBA" version 2: one "unsigned int" field "rgba" (meta flag 1).
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (requires { transfer.TransferColor32(*this); })
        {
            transfer.TransferColor32(*this);
            return;
        }
        transfer.SetVersion(2);
        uint32_t rgba = GetUInt32();
        transfer.Transfer(rgba, "rgba", 0x1);
        *this = FromUInt32(rgba);
    }
};

// Four floats r, g, b, a, nominally 0..1 but not limited.
struct ColorRGBAf
{
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

    ColorRGBAf() = default;
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA) : r(inR), g(inG), b(inB), a(inA) {}

    // 8 bits a channel: clamped to 0..1, times 255, plus 0.5, truncated (NaN gives 0).
    constexpr ColorRGBA32 ToColorRGBA32() const
    {
        return ColorRGBA32(ChannelToByte(r), ChannelToByte(g), ChannelToByte(b), ChannelToByte(a));
    }

private:
    static constexpr uint8_t ChannelToByte(float value)
    {
        if (!(value > 0.0f))
            return 0;
        if (value >= 1.0f)
            return 255;
        return uint8_t(value * 255.0f + 0.5f);
    }
};
