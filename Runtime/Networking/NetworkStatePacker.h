#pragma once

// Writes or reads one value at a time of a network message. In delta mode (a new-state buffer is given) each
// value is compared with the previous state's and only changed values are sent, each behind a change bit;
// both peers keep the state as a local byte cache (host byte order, never sent) built by the same calls.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace net { class BitStream; }
struct NetworkViewID;
struct Vector3f;
struct Quaternionf;

class NetworkStatePacker
{
public:
    NetworkStatePacker(net::BitStream& stream, std::vector<uint8_t>* newState, const uint8_t* previousState,
                       size_t previousSize, bool reading);
    NetworkStatePacker(net::BitStream& stream, bool reading);

    void Serialize(bool& flag);
    void Serialize(uint8_t& value);
    void Serialize(int32_t& value);
    void Serialize(float& value, float threshold);
    void Serialize(Vector3f& value, float threshold);
    void Serialize(Quaternionf& value, float threshold);
    // A view ID past the packed limits cannot be written: it is reported and the write-ok flag is cleared,
    // and the message must not be sent.
    void Serialize(NetworkViewID& value);
    // length bytes; the length itself is not sent, both sides know it.
    void Serialize(uint8_t* data, size_t length);

    bool IsReading() const { return m_Reading; }
    bool IsWriting() const { return !m_Reading; }
    bool IsReadOk() const { return m_ReadOk; }
    bool IsWriteOk() const { return m_WriteOk; }
    bool HasChanged() const { return m_Changed; }
    net::BitStream& GetStream() { return m_Stream; }

private:
    bool DeltaMode() const { return m_NewState != nullptr; }
    // The previous value's bytes, zero when the previous buffer does not hold them whole; advances.
    void TakePrevious(void* out, size_t size);
    void Append(const void* data, size_t size);
    void WriteValue(const void* value, size_t size);
    bool ReadValue(void* value, size_t size);
    template<class T, class Changed>
    void SerializeDelta(T& value, Changed changed);

    net::BitStream& m_Stream;
    bool m_Reading;
    bool m_ReadOk = true;
    bool m_WriteOk = true;
    bool m_Changed = false;
    const uint8_t* m_Previous = nullptr;
    size_t m_PreviousSize = 0;
    size_t m_PreviousPosition = 0;
    std::vector<uint8_t>* m_NewState = nullptr;
};
