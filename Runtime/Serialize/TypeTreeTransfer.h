#pragma once

#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

class Object;

// The type-tree pass: turns a class's field announcements into nodes. Each Transfer opens a node named
// after the field with its type name, lets the type add its children (scalars set their size, strings,
// arrays and references their fixed shapes) and closes it; a node's size is the sum of its children's,
// -1 as soon as one of them is variable.
class TypeTreeTransfer : public TransferBase<TypeTreeTransfer, kTransferPassTypeTree>
{
public:
    // object and objectSize give byte offsets to fields that lie inside the object; null for none.
    TypeTreeTransfer(TypeTree& root, uint32_t flags, const void* object, int objectSize);

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        BeginField(name, SerializeTraits<T>::GetTypeString(), &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndField();
    }
    void TransferInt32(int32_t& value, const char* name, uint32_t metaFlags = 0) { Transfer(value, name, metaFlags); }

    template<class T>
    void TransferBasicData(T&) { m_Current->m_ByteSize = sizeof(T); }

    void TransferString(std::string&)
    {
        char element = 0;
        DescribeArray("char", &element, 1, 0x1);
        Align();
    }

    template<class T, class Allocator>
    void TransferSTLStyleArray(std::vector<T, Allocator>&) { DescribeElements<T>(); }
    template<class T, class Compare>
    void TransferSTLStyleSet(std::set<T, Compare>&) { DescribeElements<T>(); }
    template<class K, class V, class Compare>
    void TransferSTLStyleMap(std::map<K, V, Compare>&) { DescribeElements<std::pair<K, V>>(); }

    void TransferPPtrMesh(PPtr<Mesh>& reference) { TransferPPtr(reference); }
    void TransferPPtrTexture(PPtr<Texture>& reference) { TransferPPtr(reference); }
    // A float colour: the node gets the small-struct flag, its channels "r", "g", "b", "a" meta flag 1.
    void TransferColorRGBAf(ColorRGBAf& colour)
    {
        m_Current->m_MetaFlag |= kSmallStructNodeFlag;
        Transfer(colour.r, "r", 0x1);
        Transfer(colour.g, "g", 0x1);
        Transfer(colour.b, "b", 0x1);
        Transfer(colour.a, "a", 0x1);
    }
    // A packed colour: version 2, one "unsigned int" child "rgba" with meta flag 1.
    void TransferColor32(ColorRGBA32& colour)
    {
        SetVersion(2);
        uint32_t rgba = colour.GetUInt32();
        Transfer(rgba, "rgba", 0x1);
    }
    static constexpr uint32_t kSmallStructNodeFlag = 0x200000;

    template<class Reference>
    void TransferPPtr(Reference&)
    {
        int32_t id = 0;
        BeginField("m_FileID", "int", nullptr, 0x1);
        TransferBasicData(id);
        EndField();
        BeginField("m_PathID", "int", nullptr, 0x1);
        TransferBasicData(id);
        EndField();
    }

    // A "TypelessData" array of bytes with its "size" child, then an alignment point; complete in itself.
    void TransferTypelessData(void* sizeData, const char* name, uint32_t metaFlags = 0);
    // Closes the typeless block; the node was completed by TransferTypelessData.
    void TransferTypelessDataBytes() {}

    void BeginField(const char* name, const char* type, void* data, uint32_t metaFlags);
    void EndField();
    void EndVariableSizeField();
    // Opens an array node with its "size" child; the caller adds "data" and ends it variable-sized.
    void BeginArrayField(const char* name, const char* type, void* sizeData, uint32_t metaFlags);
    void SetVersion(int version);
    void Align();

    TypeTree* GetCurrentNode() const { return m_Current; }

private:
    template<class T>
    void DescribeElements()
    {
        int32_t count = 0;
        BeginArrayField("Array", "Array", &count, 0);
        T element{};
        Transfer(element, "data");
        EndVariableSizeField();
        if constexpr (IsByteElement<T>())
            Align();
    }
    void DescribeArray(const char* elementType, void* element, int elementSize, uint32_t metaFlags);

    TypeTree* m_Root;
    TypeTree* m_Current;
    const char* m_ObjectStart;
    int m_ObjectSize;
    int32_t m_NodeCounter;
};

// Builds the object's tree into root (emptied first): the root "Base" node of the object's class with
// every field below it.
void GenerateTypeTree(Object& object, TypeTree& root, uint32_t flags);
