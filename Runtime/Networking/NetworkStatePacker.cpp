/*
 * Turns one value per call into stream bits or back, the same Serialize calls serving both
 * directions. With a new-state buffer, a call takes the previous value from the old cache at a
 * running position, puts a change bit before the value (a bool travels as its own bit) and appends
 * the value to the new cache. Writer and reader must therefore make the same calls in the same
 * order. Without that buffer values go out bare and each write counts as a change. Failed reads
 * are collected in a flag and do not stop the calls.
 */
#include "Runtime/Networking/NetworkStatePacker.h"

#include "Platform/Net/NetBitStream.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Networking/NetworkViewID.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

// A null previous state gets size 0, so its values count as zeros and the pointer is not read.
NetworkStatePacker::NetworkStatePacker(net::BitStream& stream, std::vector<uint8_t>* newState,
                                       const uint8_t* previousState, size_t previousSize, bool reading)
    : m_Stream(stream), m_Reading(reading), m_Previous(previousState), m_PreviousSize(previousState ? previousSize : 0),
      m_NewState(newState)
{
}

NetworkStatePacker::NetworkStatePacker(net::BitStream& stream, bool reading) : m_Stream(stream), m_Reading(reading) {}

void NetworkStatePacker::TakePrevious(void* out, size_t size)
{
    if (m_PreviousPosition + size <= m_PreviousSize)
        std::memcpy(out, m_Previous + m_PreviousPosition, size);
    else
        std::memset(out, 0, size);
    // The position advances even when the value did not fit, so later values read as zeros too and
    // do not pick up misplaced bytes.
    m_PreviousPosition += size;
}

void NetworkStatePacker::Append(const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_NewState->insert(m_NewState->end(), bytes, bytes + size);
}

// The wire form of the plain values: 1, 4 bytes big-endian, or the packed view ID.
void NetworkStatePacker::WriteValue(const void* value, size_t size)
{
    if (size == 1)
        m_Stream.WriteU8(*static_cast<const uint8_t*>(value));
    else
    {
        // The copy keeps the bit pattern, so a float travels as the integer with the same bits.
        uint32_t bits;
        std::memcpy(&bits, value, 4);
        m_Stream.WriteU32(bits);
    }
}

bool NetworkStatePacker::ReadValue(void* value, size_t size)
{
    if (size == 1)
        return m_Stream.ReadU8(*static_cast<uint8_t*>(value));
    uint32_t bits;
    if (!m_Stream.ReadU32(bits))
        return false;
    std::memcpy(value, &bits, 4);
    return true;
}

template<class T, class Changed>
void NetworkStatePacker::SerializeDelta(T& value, Changed changed)
{
    T previous;
    TakePrevious(&previous, sizeof previous);
    if (!m_Reading)
    {
        if (changed(previous, value))
        {
            // The change bit and the value in one append.
            uint32_t bits = 0;
            std::memcpy(&bits, &value, sizeof value);
            // On a little-endian host a byte of 5 becomes 0x105 and goes out as 9 bits; a 4-byte
            // value takes 33.
            m_Stream.WriteBitsOfValue((uint64_t(1) << (8 * sizeof value)) | bits, 1 + 8 * sizeof value);
            Append(&value, sizeof value);
            m_Changed = true;
        }
        else
        {
            m_Stream.WriteBit(false);
            // The cache keeps the value last sent, not the current one. A float drifting by 0.004
            // per update under a threshold of 0.01 is then sent at the third update (0.012); with
            // the current value cached it would never be sent.
            Append(&previous, sizeof previous);
        }
        return;
    }
    bool bit = false;
    T result = previous;
    if (!m_Stream.ReadBit(bit))
        m_ReadOk = false;
    else if (bit && !ReadValue(&result, sizeof result))
    {
        m_ReadOk = false;
        // Whatever the failed read left is replaced by the previous value, and the append below
        // still runs so that the cache keeps its layout.
        result = previous;
    }
    value = result;
    Append(&value, sizeof value);
}

void NetworkStatePacker::Serialize(bool& flag)
{
    if (!DeltaMode())
    {
        if (!m_Reading)
        {
            m_Stream.WriteBit(flag);
            m_Changed = true;
        }
        else if (!m_Stream.ReadBit(flag))
            m_ReadOk = false;
        return;
    }
    uint8_t previous;
    TakePrevious(&previous, 1);
    if (!m_Reading)
    {
        // A change bit would cost as much as the flag, so the flag itself is sent each time and
        // the previous value only decides m_Changed.
        m_Stream.WriteBit(flag);
        uint8_t current = flag ? 1 : 0;
        if (current != (previous ? 1 : 0))
            m_Changed = true;
        Append(&current, 1);
        return;
    }
    if (!m_Stream.ReadBit(flag))
        m_ReadOk = false;
    uint8_t stored = flag ? 1 : 0;
    Append(&stored, 1);
}

void NetworkStatePacker::Serialize(uint8_t& value)
{
    if (DeltaMode())
        return SerializeDelta(value, [](uint8_t a, uint8_t b) { return a != b; });
    if (!m_Reading)
    {
        WriteValue(&value, 1);
        m_Changed = true;
    }
    else if (!ReadValue(&value, 1))
        m_ReadOk = false;
}

void NetworkStatePacker::Serialize(int32_t& value)
{
    if (DeltaMode())
        return SerializeDelta(value, [](int32_t a, int32_t b) { return a != b; });
    if (!m_Reading)
    {
        WriteValue(&value, 4);
        m_Changed = true;
    }
    else
    {
        // Reading into a local leaves the caller's value alone when the stream is too short.
        int32_t read;
        if (ReadValue(&read, 4))
            value = read;
        else
            m_ReadOk = false;
    }
}

void NetworkStatePacker::Serialize(float& value, float threshold)
{
    if (DeltaMode())
        // Not less than the threshold: a threshold of 0 or below sends every float. A NaN compares as changed.
        return SerializeDelta(value, [threshold](float a, float b) { return !(std::fabs(b - a) < threshold); });
    if (!m_Reading)
    {
        WriteValue(&value, 4);
        m_Changed = true;
    }
    else
    {
        float read;
        if (ReadValue(&read, 4))
            value = read;
        else
            m_ReadOk = false;
    }
}

// Each axis has its own change bit: in delta mode a move along x alone costs 33 + 1 + 1 = 35 bits.
void NetworkStatePacker::Serialize(Vector3f& value, float threshold)
{
    Serialize(value.x, threshold);
    Serialize(value.y, threshold);
    Serialize(value.z, threshold);
}

void NetworkStatePacker::Serialize(Quaternionf& value, float threshold)
{
    Serialize(value.x, threshold);
    Serialize(value.y, threshold);
    Serialize(value.z, threshold);
    Serialize(value.w, threshold);
}

void NetworkStatePacker::Serialize(NetworkViewID& value)
{
    // Only the flag is cleared here; the steps below still run, so the sender has to check
    // IsWriteOk.
    if (!m_Reading && !value.IsPackable())
    {
        std::string message = "View ID " + value.ToString() + " is past the limits of the packed form and cannot be sent";
        ReportError(message.c_str(), __LINE__);
        m_WriteOk = false;
    }
    auto writePacked = [this](const NetworkViewID& id) { id.Write(m_Stream); };
    if (!DeltaMode())
    {
        if (!m_Reading)
        {
            writePacked(value);
            m_Changed = true;
        }
        else
        {
            NetworkViewID read;
            if (read.Read(m_Stream))
                value = read;
            else
                m_ReadOk = false;
        }
        return;
    }
    // The cache holds the raw struct while the stream carries the packed form, which is why
    // SerializeDelta does not serve here.
    NetworkViewID previous;
    TakePrevious(&previous, sizeof previous);
    if (!m_Reading)
    {
        if (previous != value)
        {
            m_Stream.WriteBit(true);
            writePacked(value);
            Append(&value, sizeof value);
            m_Changed = true;
        }
        else
        {
            m_Stream.WriteBit(false);
            Append(&previous, sizeof previous);
        }
        return;
    }
    bool bit = false;
    NetworkViewID result = previous;
    if (!m_Stream.ReadBit(bit))
        m_ReadOk = false;
    else if (bit && !result.Read(m_Stream))
    {
        m_ReadOk = false;
        result = previous;
    }
    value = result;
    Append(&value, sizeof value);
}

// Delta mode keeps a block in the caches as its 32-bit length and bytes. A block is sent (behind a change bit)
// when its bytes differ from the previous block's; an unchanged block reads back as the previous bytes (zeros
// where the previous block was shorter).
void NetworkStatePacker::Serialize(uint8_t* data, size_t length)
{
    if (!DeltaMode())
    {
        if (!m_Reading)
        {
            m_Stream.WriteBytes(data, length);
            m_Changed = true;
        }
        else if (!m_Stream.ReadBytes(data, length))
            m_ReadOk = false;
        return;
    }
    uint32_t previousLength = 0;
    TakePrevious(&previousLength, 4);
    std::vector<uint8_t> previous(length, 0);
    // The position may already be past the end, where the unsigned subtraction would wrap around.
    size_t available = m_PreviousPosition <= m_PreviousSize ? m_PreviousSize - m_PreviousPosition : 0;
    size_t held = std::min<size_t>({previousLength, available, length});
    if (held)
        std::memcpy(previous.data(), m_Previous + m_PreviousPosition, held);
    // Skips the previous block by its own length, not the new one, so that the value behind it is
    // found after a length change: an old block of 8 bytes moves the position by 4 + 8 = 12 in
    // all.
    m_PreviousPosition += previousLength;
    uint32_t storedLength = static_cast<uint32_t>(length);
    if (!m_Reading)
    {
        // The lengths are compared as well because of the zero padding: an old block 1, 2 and a
        // new block 1, 2, 0 have equal bytes here.
        bool changed = previousLength != length || (length && std::memcmp(previous.data(), data, length) != 0);
        m_Stream.WriteBit(changed);
        if (changed)
        {
            m_Stream.WriteBytes(data, length);
            m_Changed = true;
        }
        Append(&storedLength, 4);
        Append(data, length);
        return;
    }
    bool bit = false;
    if (!m_Stream.ReadBit(bit))
        m_ReadOk = false;
    if (!bit || !m_Stream.ReadBytes(data, length))
    {
        if (bit)
            m_ReadOk = false;
        // Also undoes a partly filled buffer after a failed read.
        if (length)
            std::memcpy(data, previous.data(), length);
    }
    Append(&storedLength, 4);
    Append(data, length);
}
