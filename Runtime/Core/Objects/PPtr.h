#pragma once

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"

#include <cstdint>
#include <string>

// References between engine objects.
//
// PPtr<T> holds an instance ID and finds the object on each dereference (loading it on demand).
// ImmediatePtr<T> holds either the object pointer or, until first read, the instance ID with bit 0 set
// (instance IDs are even, object pointers aligned, so bit 0 tells the two apart).
//
// Both dereference on the main thread only: the registry lookup takes no lock.

// The object as a T, or null when it is null or of a class that is not T and does not derive from it:
// a reference that names the wrong kind of object gives null rather than a wrong cast.
template<class T>
T* ObjectAsClass(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (T::kClassID != Object::kClassID && !IsDerivedFromClassID(object->GetCachedClassID(), T::kClassID))
        return nullptr;
    return static_cast<T*>(object);
}

// The live object of an instance ID as a T, loading it when needed; null for an object of another
// class (a serialized reference that names the wrong kind of object).
template<class T>
T* ResolveInstanceIDAs(int instanceID)
{
    return ObjectAsClass<T>(LoadObjectByInstanceID(instanceID));
}

// The serialized type name of a reference to T: "PPtr<" + the class name + ">", built once.
template<class T>
const char* GetPPtrTypeString()
{
    static const std::string typeString = std::string("PPtr<") + T::GetClassStringStatic() + ">";
    return typeString.c_str();
}

template<class T>
class PPtr
{
public:
    PPtr() : m_InstanceID(0) {}
    explicit PPtr(int instanceID) : m_InstanceID(instanceID) {}
    PPtr(const T* object) : m_InstanceID(object != nullptr ? object->GetInstanceID() : 0) {}

    static T* Resolve(int instanceID) { return instanceID != 0 ? ResolveInstanceIDAs<T>(instanceID) : nullptr; }

    int GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }
    bool IsNull() const { return Resolve(m_InstanceID) == nullptr; }

    operator T*() const { return Resolve(m_InstanceID); }
    T* operator->() const { return Resolve(m_InstanceID); }
    T& operator*() const { return *Resolve(m_InstanceID); }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }
    bool operator!=(const PPtr& other) const { return m_InstanceID != other.m_InstanceID; }

    static const char* GetTypeString() { return GetPPtrTypeString<T>(); }

private:
    int m_InstanceID;
};

template<class T>
class ImmediatePtr
{
public:
    ImmediatePtr() : m_Word(0) {}
    ImmediatePtr(T* object) : m_Word(reinterpret_cast<uintptr_t>(object)) {}

    // Resolves the stored instance ID on the first read and keeps the pointer (or null) from then on.
    T* Get() const
    {
        if ((m_Word & 1) != 0)
            m_Word = reinterpret_cast<uintptr_t>(PPtr<T>::Resolve(static_cast<int>(static_cast<int32_t>(m_Word) & ~1)));
        return reinterpret_cast<T*>(m_Word);
    }
    operator T*() const { return Get(); }
    T* operator->() const { return Get(); }

    int GetInstanceID() const
    {
        if ((m_Word & 1) != 0 || m_Word == 0)
            return static_cast<int>(static_cast<int32_t>(m_Word) & ~1);
        return reinterpret_cast<const T*>(m_Word)->GetInstanceID();
    }
    // Stores the ID in unresolved form: sign-extended, with bit 0 set.
    void SetInstanceID(int instanceID)
    {
        m_Word = static_cast<uintptr_t>(static_cast<int64_t>(instanceID)) | 1;
    }
    bool IsResolved() const { return (m_Word & 1) == 0; }
    uintptr_t GetWord() const { return m_Word; }

    static const char* GetTypeString() { return GetPPtrTypeString<T>(); }

private:
    mutable uintptr_t m_Word;
};

static_assert(sizeof(uintptr_t) == 8, "ImmediatePtr packs an instance ID into a 64-bit word");

// The serialized form of every reference field: two int32 children, both with meta flags 1. In a
// serialized file they name the file and the object within it; in a copy in memory m_FileID carries
// the instance ID and m_PathID is 0.
struct SerializedPPtr
{
    int32_t fileID;
    int32_t pathID;
};

const char* const kPPtrFileIDName = "m_FileID";
const char* const kPPtrPathIDName = "m_PathID";
const char* const kPPtrFieldTypeName = "int";
const int kPPtrChildMetaFlags = 1;

// What the write pass stores for a reference; serializedFile is bit 0 of the transfer flags.
SerializedPPtr InstanceIDToSerializedPPtr(int instanceID, bool serializedFile);
// The instance ID the read pass stores (unresolved) for what it read.
int SerializedPPtrToInstanceID(SerializedPPtr reference, bool serializedFile);
