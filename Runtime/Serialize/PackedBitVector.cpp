#include "Runtime/Serialize/PackedBitVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    class BitWriter
    {
    public:
        explicit BitWriter(std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}

        void Write(uint32_t item, int width)
        {
            for (int written = 0; written < width;)
            {
                const int count = std::min(8 - m_BitIndex, width - written);
                m_Bytes[m_ByteIndex] |= static_cast<uint8_t>(((item >> written) << m_BitIndex) & 0xFF);
                written += count;
                m_BitIndex += count;
                if (m_BitIndex == 8)
                {
                    ++m_ByteIndex;
                    m_BitIndex = 0;
                }
            }
        }

    private:
        std::vector<uint8_t>& m_Bytes;
        size_t m_ByteIndex = 0;
        int m_BitIndex = 0;
    };

    // Bits beyond the bytes read as zero.
    class BitReader
    {
    public:
        BitReader(const std::vector<uint8_t>& bytes, uint64_t firstBit = 0)
            : m_Bytes(bytes), m_ByteIndex(static_cast<size_t>(firstBit / 8)), m_BitIndex(static_cast<int>(firstBit % 8))
        {
        }

        uint32_t Read(int width)
        {
            uint32_t value = 0;
            for (int read = 0; read < width;)
            {
                const int count = std::min(8 - m_BitIndex, width - read);
                const uint32_t byte = m_ByteIndex < m_Bytes.size() ? m_Bytes[m_ByteIndex] : 0;
                value |= (byte >> m_BitIndex) << read;
                read += count;
                m_BitIndex += count;
                if (m_BitIndex == 8)
                {
                    ++m_ByteIndex;
                    m_BitIndex = 0;
                }
            }
            return width >= 32 ? value : value & ((1u << width) - 1u);
        }

    private:
        const std::vector<uint8_t>& m_Bytes;
        size_t m_ByteIndex;
        int m_BitIndex;
    };

    size_t PackedByteCount(uint64_t itemCount, int width) { return static_cast<size_t>((itemCount * width + 7) / 8); }

    // 2^width - 1 without overflow for width 32.
    double StepCount(int width) { return std::ldexp(1.0, width) - 1.0; }

    // The step of a value in [0, 1] (clamped; NaN quantizes to 0) among steps + 1 levels.
    uint32_t Quantize(float unit, float steps)
    {
        return SaturatingFloatToUInt32(steps * std::clamp(unit, 0.0f, 1.0f));
    }
}

uint32_t SaturatingFloatToUInt32(float value)
{
    if (!(value > 0.0f))
        return 0;
    return value < 4294967296.0f ? static_cast<uint32_t>(value) : std::numeric_limits<uint32_t>::max();
}

bool PackedIntVector::HoldsItems() const
{
    return m_Data.size() >= PackedByteCount(m_NumItems, std::min<int>(m_BitSize, 32));
}

bool PackedFloatVector::HoldsItems() const
{
    return m_Data.size() >= PackedByteCount(m_NumItems, std::min<int>(m_BitSize, 32));
}

bool PackedQuatVector::HoldsItems() const
{
    return m_Data.size() >= static_cast<uint64_t>(m_NumItems) * 4;
}

void PackedIntVector::Pack(const uint32_t* items, uint32_t count)
{
    const uint32_t largest = count > 0 ? *std::max_element(items, items + count) : 0;
    if (largest == std::numeric_limits<uint32_t>::max())
        m_BitSize = 32;
    else
        m_BitSize = largest == 0 ? 0 : static_cast<uint8_t>(std::ceil(std::log2(static_cast<float>(largest) + 1.0f)));
    m_NumItems = count;
    m_Data.assign(PackedByteCount(count, m_BitSize), 0);
    BitWriter writer(m_Data);
    for (uint32_t i = 0; i < count; ++i)
        writer.Write(items[i], m_BitSize);
}

void PackedIntVector::Pack(const uint16_t* items, uint32_t count)
{
    const std::vector<uint32_t> wide(items, items + count);
    Pack(wide.data(), count);
}

std::vector<uint32_t> PackedIntVector::Unpack() const
{
    std::vector<uint32_t> items(m_NumItems);
    BitReader reader(m_Data);
    for (uint32_t& item : items)
        item = reader.Read(std::min<int>(m_BitSize, 32));
    return items;
}

void PackedFloatVector::Pack(const float* items, uint32_t count, int bitSize)
{
    Pack(items, 1, sizeof(float), count, bitSize, false);
}

void PackedFloatVector::Pack(const void* chunks, int itemsPerChunk, size_t chunkStride, uint32_t chunkCount, int bitSize,
                             bool adjustBitSize)
{
    const auto* bytes = static_cast<const uint8_t*>(chunks);
    auto item = [&](uint32_t chunk, int index) {
        float value;
        std::memcpy(&value, bytes + chunk * chunkStride + index * sizeof(float), sizeof(float));
        return value;
    };
    float smallest = std::numeric_limits<float>::infinity();
    float largest = -std::numeric_limits<float>::infinity();
    for (uint32_t chunk = 0; chunk < chunkCount; ++chunk)
    {
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            smallest = std::min(smallest, item(chunk, i));
            largest = std::max(largest, item(chunk, i));
        }
    }
    m_Range = largest - smallest;
    m_Start = smallest;
    m_NumItems = static_cast<uint32_t>(itemsPerChunk) * chunkCount;
    // A range below 2^-width would take the width to 0 or below, and a width of 0 unpacks to NaN.
    if (adjustBitSize)
    {
        const double extra = std::isfinite(m_Range) && m_Range > 0.0f ? std::ceil(std::log2(static_cast<double>(m_Range))) : 0.0;
        bitSize = static_cast<int>(std::clamp(bitSize + extra, 1.0, 32.0));
    }
    m_BitSize = static_cast<uint8_t>(std::clamp(bitSize, 0, 32));
    m_Data.assign(PackedByteCount(m_NumItems, m_BitSize), 0);
    const float scale = 1.0f / m_Range;
    const float steps = static_cast<float>(StepCount(m_BitSize));
    BitWriter writer(m_Data);
    for (uint32_t chunk = 0; chunk < chunkCount; ++chunk)
    {
        for (int i = 0; i < itemsPerChunk; ++i)
            writer.Write(Quantize((item(chunk, i) - m_Start) * scale, steps), m_BitSize);
    }
}

std::vector<float> PackedFloatVector::Unpack() const
{
    std::vector<float> items(m_NumItems);
    Unpack(items.data(), 1, sizeof(float), 0, -1);
    return items;
}

void PackedFloatVector::Unpack(void* chunks, int itemsPerChunk, size_t chunkStride, uint32_t startItem,
                               int64_t chunkCount) const
{
    if (chunkCount == -1)
        chunkCount = itemsPerChunk > 0 ? m_NumItems / uint32_t(itemsPerChunk) : 0;
    auto* bytes = static_cast<uint8_t*>(chunks);
    const int width = std::min<int>(m_BitSize, 32);
    const float scale = (1.0f / m_Range) * static_cast<float>(StepCount(width));
    BitReader reader(m_Data, static_cast<uint64_t>(startItem) * width);
    for (int64_t chunk = 0; chunk < chunkCount; ++chunk)
    {
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            const float value = static_cast<float>(reader.Read(width)) / scale + m_Start;
            std::memcpy(bytes + size_t(chunk) * chunkStride + i * sizeof(float), &value, sizeof(float));
        }
    }
}

void PackedQuatVector::Pack(const Quaternionf* items, uint32_t count)
{
    m_NumItems = count;
    m_Data.assign(static_cast<size_t>(count) * 4, 0);
    BitWriter writer(m_Data);
    for (uint32_t i = 0; i < count; ++i)
    {
        const float components[4] = {items[i].x, items[i].y, items[i].z, items[i].w};
        int largest = 0;
        for (int c = 1; c < 4; ++c)
        {
            if (std::fabs(components[c]) > std::fabs(components[largest]))
                largest = c;
        }
        writer.Write(static_cast<uint32_t>(largest + (components[largest] < 0.0f ? 4 : 0)), 3);
        for (int c = 0; c < 4; ++c)
        {
            if (c == largest)
                continue;
            const int width = c == ((largest + 1) & 3) ? 9 : 10;
            writer.Write(Quantize((components[c] + 1.0f) * 0.5f, static_cast<float>(StepCount(width))), width);
        }
    }
}

std::vector<Quaternionf> PackedQuatVector::Unpack() const
{
    std::vector<Quaternionf> items(m_NumItems);
    BitReader reader(m_Data);
    for (Quaternionf& item : items)
    {
        const uint32_t field = reader.Read(3);
        const int largest = static_cast<int>(field & 3);
        float components[4];
        float sum = 0.0f;
        for (int c = 0; c < 4; ++c)
        {
            if (c == largest)
                continue;
            const int width = c == ((largest + 1) & 3) ? 9 : 10;
            components[c] = static_cast<float>(reader.Read(width) / (StepCount(width) * 0.5) - 1.0);
            sum += components[c] * components[c];
        }
        // A corrupt item can leave the others longer than 1: the largest is then 0, never NaN.
        components[largest] = std::sqrt(std::max(0.0f, 1.0f - sum));
        if ((field & 4) != 0)
            components[largest] = -components[largest];
        item = Quaternionf(components[0], components[1], components[2], components[3]);
    }
    return items;
}

