#pragma once

#include "Runtime/Serialize/BlockCachedReader.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferBase.h"

// The read pass: the mirror of BinaryWriteTransfer, field by field. Counts and lengths come from
// outside input: each is checked against the bytes left in the object's range before anything is
// resized, and a count that cannot fit is reported as corruption and read as 0. Past the range every
// read yields zeros (BlockCachedReader), so a corrupted stream leaves fields zeroed, never unread memory.
//
// Use: GetCachedReader().InitRead(cacher, start, size); object.TransferRead(transfer); then End() on
// the reader, whose result the caller compares with the size it expected.
class BinaryReadTransfer : public TransferBase<BinaryReadTransfer, kTransferPassRead>
{
public:
    explicit BinaryReadTransfer(uint32_t flags = 0) : TransferBase(flags) {}

    void SetFlags(uint32_t flags) { m_Flags = flags; }

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    void TransferInt32(int32_t& value, const char* name, uint32_t metaFlags = 0) { TransferBasicData(value); }

    template<class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same<T, bool>::value)
        {
            // Any non-zero byte is true; a bool is never loaded from a byte other than 0 or 1.
            uint8_t byte;
            m_Cache.Read(&byte, 1);
            data = byte != 0;
        }
        else
            m_Cache.Read(&data, sizeof(T));
    }

    void TransferString(std::string& data)
    {
        const int32_t length = ReadCount(1, 1);
        data.resize(static_cast<size_t>(length));
        ReadDirect(data.data(), static_cast<size_t>(length));
        m_Cache.Align();
    }

    template<class T, class Allocator>
    void TransferSTLStyleArray(std::vector<T, Allocator>& data)
    {
        if constexpr (SerializeTraits<T>::kIsBasic && !std::is_same<T, bool>::value)
        {
            if (m_Cache.GetActiveResourceImage() != nullptr)
            {
                ReadArrayFromResourceImage(data);
                return;
            }
        }
        const int32_t count = ReadCount(SerializeTraits<T>::kMinimumSerializedSize, sizeof(T));
        data.resize(static_cast<size_t>(count));
        if constexpr (SerializeTraits<T>::kIsBasic)
            ReadDirect(data.data(), data.size() * sizeof(T));
        else
            for (T& element : data)
                Transfer(element, "data");
        if constexpr (IsByteElement<T>())
            m_Cache.Align();
    }

    template<class T, class Compare>
    void TransferSTLStyleSet(std::set<T, Compare>& data)
    {
        const int32_t count = ReadCount(SerializeTraits<T>::kMinimumSerializedSize, sizeof(T));
        data.clear();
        for (int32_t i = 0; i < count; ++i)
        {
            T element{};
            Transfer(element, "data");
            data.insert(std::move(element));
        }
        if constexpr (IsByteElement<T>())
            m_Cache.Align();
    }

    template<class K, class V, class Compare>
    void TransferSTLStyleMap(std::map<K, V, Compare>& data)
    {
        const int32_t count =
            ReadCount(SerializeTraits<std::pair<K, V>>::kMinimumSerializedSize, sizeof(std::pair<K, V>));
        data.clear();
        for (int32_t i = 0; i < count; ++i)
        {
            std::pair<K, V> entry{};
            TransferPair(entry);
            data.insert(std::move(entry));
        }
    }

    // Mesh and texture references, and float colours as r, g, b, a floats.
    void TransferPPtrMesh(PPtr<Mesh>& reference) { TransferPPtr(reference); }
    void TransferPPtrTexture(PPtr<Texture>& reference) { TransferPPtr(reference); }
    void TransferColorRGBAf(ColorRGBAf& colour) { TransferColorChannels(*this, colour); }

    // Stores the reference unresolved: an ImmediatePtr holds the instance ID with bit 0 set until read.
    template<class Reference>
    void TransferPPtr(Reference& reference)
    {
        SerializedPPtr stored;
        TransferBasicData(stored.fileID);
        TransferBasicData(stored.pathID);
        reference.SetInstanceID(SerializedPPtrToInstanceID(stored, NeedsFileReferences()));
    }

    // Size 0 reads nothing, not even the alignment gap. A null destination skips the bytes.
    void TransferTypelessData(uint32_t size, void* destination, uint32_t metaFlags = 0)
    {
        if (size == 0)
            return;
        if (destination != nullptr)
            ReadDirect(destination, size);
        else
            m_Cache.Skip(size);
        m_Cache.Align();
    }

    void ReadDirect(void* destination, size_t size) { m_Cache.Read(destination, size); }
    void Align() { m_Cache.Align(); }
    void SetVersion(int) {}

    BlockCachedReader& GetCachedReader() { return m_Cache; }

private:
    // The field stores (element count, byte offset into the active image) instead of its elements. The
    // image choice applies to this one field.
    template<class T, class Allocator>
    void ReadArrayFromResourceImage(std::vector<T, Allocator>& data)
    {
        int32_t count = 0;
        uint32_t offset = 0;
        TransferBasicData(count);
        TransferBasicData(offset);
        const uint64_t bytes = count < 0 ? UINT64_MAX : static_cast<uint64_t>(count) * sizeof(T);
        const void* source = m_Cache.FetchResourceImageData(offset, bytes);
        m_Cache.ClearActiveResourceImage();
        if (source == nullptr)
        {
            data.clear();
            return;
        }
        data.resize(static_cast<size_t>(count));
        std::memcpy(data.data(), source, bytes);
    }

    // An element count (elements of at least elementSize stored bytes, memorySize bytes in memory): a
    // count that runs past the range is kept, its elements read as zeros, within the reader's bound.
    int32_t ReadCount(size_t elementSize, size_t memorySize)
    {
        int32_t count = 0;
        TransferBasicData(count);
        return m_Cache.ElementCountToKeep(count, elementSize, memorySize);
    }

    BlockCachedReader m_Cache;
};
