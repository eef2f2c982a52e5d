#pragma once

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferBase.h"

// Maps one instance ID to another for the remap pass. Implementations: the dependency collector,
// the clone's old-to-new table, the unused-asset marker.
class GenerateIDFunctor
{
public:
    virtual int GenerateInstanceID(int instanceID, uint32_t metaFlags) = 0;
    virtual ~GenerateIDFunctor() {}
};

// The remap pass: visits every object reference of an object (directly, in arrays, maps and pairs, or in
// nested structures), hands its instance ID and the meta flags in force to the functor and, with
// write-back on, stores the result back as an unresolved reference. Fields that cannot hold references
// are skipped. Elements see their container's meta flags.
class ReferenceRemapTransfer : public TransferBase<ReferenceRemapTransfer, kTransferPassRemap>
{
public:
    ReferenceRemapTransfer(uint32_t flags, bool writeBack);

    void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_Functor = functor; }

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        if constexpr (SerializeTraits<T>::kMayHoldReferences)
        {
            if (metaFlags != 0)
                PushMetaFlag(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            if (metaFlags != 0)
                PopMetaFlag();
        }
    }
    void TransferInt32(int32_t&, const char*, uint32_t = 0) {}

    template<class T>
    void TransferBasicData(T&) {}
    void TransferString(std::string&) {}

    template<class T, class Allocator>
    void TransferSTLStyleArray(std::vector<T, Allocator>& data)
    {
        for (T& element : data)
            Transfer(element, "data");
    }

    // Set elements and map keys are immutable in place: they are remapped in a copy that replaces the
    // container when results are written back.
    template<class T, class Compare>
    void TransferSTLStyleSet(std::set<T, Compare>& data)
    {
        std::vector<T> elements(data.begin(), data.end());
        TransferSTLStyleArray(elements);
        if (m_WriteBack)
            data = std::set<T, Compare>(elements.begin(), elements.end());
    }

    template<class K, class V, class Compare>
    void TransferSTLStyleMap(std::map<K, V, Compare>& data)
    {
        std::vector<std::pair<K, V>> entries(data.begin(), data.end());
        for (std::pair<K, V>& entry : entries)
            TransferPair(entry);
        if (m_WriteBack)
            data = std::map<K, V, Compare>(entries.begin(), entries.end());
    }

    template<class Reference>
    void TransferPPtr(Reference& reference) { TransferPPtr(reference, "", 0); }

    // One reference: pushes its meta flags, calls the functor, writes back when asked.
    template<class Reference>
    void TransferPPtr(Reference& reference, const char* name, uint32_t metaFlags)
    {
        if (metaFlags != 0)
            PushMetaFlag(metaFlags);
        const int result = m_Functor->GenerateInstanceID(reference.GetInstanceID(), m_CurrentMetaFlags);
        if (m_WriteBack)
            reference.SetInstanceID(result);
        if (metaFlags != 0)
            PopMetaFlag();
    }

    void TransferTypelessData(uint32_t, const void*, uint32_t = 0) {}

    void PushMetaFlag(uint32_t flags);
    void PopMetaFlag();
    uint32_t GetCurrentMetaFlags() const { return m_CurrentMetaFlags; }

    void Align() {}
    void SetVersion(int) {}

    bool WritesBack() const { return m_WriteBack; }

private:
    GenerateIDFunctor* m_Functor;
    DynamicArray<uint32_t> m_MetaFlagStack;
    uint32_t m_CurrentMetaFlags;
    bool m_WriteBack;
};
