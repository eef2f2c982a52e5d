#pragma once

#include "Runtime/Serialize/BlockCachedWriter.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferBase.h"

// The write pass: an object's fields as little-endian bytes with no padding except at the alignment
// points its field functions place. Strings and arrays are an s32 count and their elements; a reference
// is two s32 (file ID and path ID with TransferFlags::FileReferences, else the instance ID and 0).
// Names and meta flags are not written.
//
// Use: Init(flags).InitWrite(cacher); object.TransferWrite(transfer); then CompleteWriting() on the
// writer, whose GetPosition() is the byte count.
class BinaryWriteTransfer : public TransferBase<BinaryWriteTransfer, kTransferPassWrite>
{
public:
    BinaryWriteTransfer() : TransferBase(0) {}

    BlockCachedWriter& Init(uint32_t flags)
    {
        m_Flags = flags;
        return m_Cache;
    }

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    void TransferInt32(int32_t& value, const char* name, uint32_t metaFlags = 0) { TransferBasicData(value); }

    template<class T>
    void TransferBasicData(const T& data) { m_Cache.Write(&data, sizeof(T)); }

    void TransferString(std::string& data)
    {
        WriteCount(data.size());
        m_Cache.Write(data.data(), data.size());
        m_Cache.Align();
    }

    template<class T, class Allocator>
    void TransferSTLStyleArray(std::vector<T, Allocator>& data)
    {
        WriteCount(data.size());
        if constexpr (SerializeTraits<T>::kIsBasic)
            m_Cache.Write(data.data(), data.size() * sizeof(T));
        else
            for (T& element : data)
                Transfer(element, "data");
        if constexpr (IsByteElement<T>())
            m_Cache.Align();
    }

    template<class T, class Compare>
    void TransferSTLStyleSet(std::set<T, Compare>& data)
    {
        WriteCount(data.size());
        for (const T& element : data)
            Transfer(const_cast<T&>(element), "data");
        if constexpr (IsByteElement<T>())
            m_Cache.Align();
    }

    template<class K, class V, class Compare>
    void TransferSTLStyleMap(std::map<K, V, Compare>& data)
    {
        WriteCount(data.size());
        for (auto& entry : data)
        {
            Transfer(const_cast<K&>(entry.first), "first");
            Transfer(entry.second, "second");
        }
    }

    // Mesh and texture references, and float colours as r, g, b, a floats.
    void TransferPPtrMesh(PPtr<Mesh>& reference) { TransferPPtr(reference); }
    void TransferPPtrTexture(PPtr<Texture>& reference) { TransferPPtr(reference); }
    void TransferColorRGBAf(ColorRGBAf& colour) { TransferColorChannels(*this, colour); }

    template<class Reference>
    void TransferPPtr(Reference& reference)
    {
        const SerializedPPtr stored = InstanceIDToSerializedPPtr(reference.GetInstanceID(), NeedsFileReferences());
        TransferBasicData(stored.fileID);
        TransferBasicData(stored.pathID);
    }

    // The bytes, then an alignment point (also for size 0). The field function transfers the byte count
    // as a field of its own first.
    void TransferTypelessData(uint32_t size, const void* data, uint32_t metaFlags = 0)
    {
        m_Cache.Write(data, size);
        m_Cache.Align();
    }

    void Align() { m_Cache.Align(); }
    // Versions live in type trees only.
    void SetVersion(int) {}

    BlockCachedWriter& GetCachedWriter() { return m_Cache; }

private:
    void WriteCount(size_t count)
    {
        const int32_t stored = static_cast<int32_t>(count);
        TransferBasicData(stored);
    }

    BlockCachedWriter m_Cache;
};
