#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"

// Precomputed keys the particle system samples: colour and alpha keys merged onto one time line.
// 49 32-bit words.
struct GradientEvaluationKeys
{
    enum { kMaxEntries = 16 };
    uint32_t colors[kMaxEntries];          // packed like ColorRGBA32
    uint32_t times[kMaxEntries];           // 0..65535 stands for 0..1
    uint32_t scales[kMaxEntries]; // entry k >= 1: 0x1000000 / (times[k] - times[k - 1]) + 1
    uint32_t count;
};

// Up to 8 colour keys and 8 alpha keys over a normalised time. The two kinds share the eight colour
// words: colour key i uses the rgb bytes of m_Keys[i], alpha key i its alpha byte.
class Gradient
{
public:
    enum { kMaxKeys = 8 };

    ColorRGBA32 m_Keys[kMaxKeys];
    uint16_t m_ColorTimes[kMaxKeys]; // 0..65535 stands for 0..1
    uint16_t m_AlphaTimes[kMaxKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;

    Gradient() { InitKeys(); }

    static const char* GetTypeString() { return "GradientNEW"; }

    // Two opaque white colour keys and two alpha keys spanning 0..1.
    void InitKeys();

    static void BuildEvaluationKeys(const Gradient& gradient, GradientEvaluationKeys& out);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    // Makes a just-read gradient usable: at least 2 and at most 8 keys of each kind.
    void RepairKeyCounts();
};

template<class TransferFunction>
void Gradient::Transfer(TransferFunction& transfer)
{
    static const char* const kKeyNames[kMaxKeys] = { "key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7" };
    static const char* const kColorTimeNames[kMaxKeys] = { "ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7" };
    static const char* const kAlphaTimeNames[kMaxKeys] = { "atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7" };

    for (int i = 0; i < kMaxKeys; ++i)
        transfer.Transfer(m_Keys[i], kKeyNames[i]);
    for (int i = 0; i < kMaxKeys; ++i)
        transfer.Transfer(m_ColorTimes[i], kColorTimeNames[i]);
    for (int i = 0; i < kMaxKeys; ++i)
        transfer.Transfer(m_AlphaTimes[i], kAlphaTimeNames[i]);
    transfer.Transfer(m_NumColorKeys, "m_NumColorKeys");
    transfer.Transfer(m_NumAlphaKeys, "m_NumAlphaKeys");
    transfer.Align();

    if (transfer.IsReading())
        RepairKeyCounts();
}
