/*
 * Builds a type tree while an object announces its fields. GenerateTypeTree empties the root and
 * hands the pass to the object, whose transfer calls open and close nodes in nested pairs.
 * m_Current is the innermost open node: opening a field appends a child to it, and closing steps
 * back to the father and passes size and alignment upward. Every BeginField therefore needs its
 * own end call, or later fields land under the wrong node.
 */
#include "Runtime/Serialize/TypeTreeTransfer.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/Object.h"

TypeTreeTransfer::TypeTreeTransfer(TypeTree& root, uint32_t flags, const void* object, int objectSize)
    : TransferBase(flags)
    , m_Root(&root)
    , m_Current(nullptr)
    , m_ObjectStart(static_cast<const char*>(object))
    , m_ObjectSize(objectSize)
    , m_NodeCounter(0)
{
}

void TypeTreeTransfer::BeginField(const char* name, const char* type, void* data, uint32_t metaFlags)
{
    TypeTree* node;
    if (m_Current == nullptr)
    {
        node = m_Root;
        node->m_Father = nullptr;
        node->m_MetaFlag = metaFlags;
    }
    else
    {
        // The children are a std::list, so adding siblings leaves existing nodes where they are
        // and the m_Current and m_Father pointers stay valid.
        m_Current->m_Children.emplace_back();
        node = &m_Current->m_Children.back();
        node->m_Father = m_Current;
        // A child inherits its father's meta bits, so Unindexed on a field covers everything below
        // it. ChildAligned is masked out because it travels only upward, from EndField and Align.
        node->m_MetaFlag = (metaFlags | m_Current->m_MetaFlag) & ~static_cast<uint32_t>(MetaFlags::ChildAligned);
    }
    node->m_Type = type;
    node->m_Name = name;
    // The sum in EndField starts from 0; the -1 of a new node would mark each field as variable.
    node->m_ByteSize = 0;

    if ((node->m_MetaFlag & MetaFlags::Unindexed) != 0 && (m_Flags & TransferFlags::SkipUnindexed) != 0)
        node->m_Index = -1;
    else
        node->m_Index = m_NodeCounter++;

    if (m_ObjectStart != nullptr && data != nullptr)
    {
        const int32_t offset = static_cast<int32_t>(static_cast<const char*>(data) - m_ObjectStart);
        // Data outside the object, such as the temporary counts and elements of array
        // descriptions, keeps the offset -1.
        if (offset >= 0 && offset < m_ObjectSize)
            node->m_ByteOffset = offset;
    }
    node->m_DirectPtr = data;
    m_Current = node;
}

void TypeTreeTransfer::EndField()
{
    TypeTree* closed = m_Current;
    if (closed == nullptr)
        return;
    m_Current = closed->m_Father;
    if (m_Current == nullptr)
        return;
    // One variable child makes the father variable for good. Otherwise sizes add up: a reference's
    // "m_FileID" and "m_PathID" of 4 bytes each give it 8.
    if (m_Current->m_ByteSize == -1 || closed->m_ByteSize == -1)
        m_Current->m_ByteSize = -1;
    else
        m_Current->m_ByteSize += closed->m_ByteSize;
    if ((closed->m_MetaFlag & MetaFlags::ChildAligned) != 0)
        m_Current->m_MetaFlag |= MetaFlags::ChildAligned;
}

void TypeTreeTransfer::EndVariableSizeField()
{
    // Set before closing, so that the father becomes variable too. An array would otherwise count
    // as its size field plus a single element.
    m_Current->m_ByteSize = -1;
    EndField();
}

void TypeTreeTransfer::BeginArrayField(const char* name, const char* type, void* sizeData, uint32_t metaFlags)
{
    BeginField(name, type, nullptr, metaFlags);
    m_Current->m_IsArray = 1;
    BeginField("size", "int", sizeData, 0);
    m_Current->m_ByteSize = 4;
    EndField();
}

void TypeTreeTransfer::SetVersion(int version)
{
    if (m_Current != nullptr)
        m_Current->m_Version = version;
}

void TypeTreeTransfer::Align()
{
    if (m_Current == nullptr || m_Current->m_Children.empty())
        return;
    // The mark goes on the last child already added, so Align has to follow the end of the field
    // it applies to. With no children there is nothing to mark.
    m_Current->m_Children.back().m_MetaFlag |= MetaFlags::AlignAfter;
    m_Current->m_MetaFlag |= MetaFlags::ChildAligned;
}

void TypeTreeTransfer::DescribeArray(const char* elementType, void* element, int elementSize, uint32_t metaFlags)
{
    int32_t count = 0;
    BeginArrayField("Array", "Array", &count, metaFlags);
    BeginField("data", elementType, element, 0);
    m_Current->m_ByteSize = elementSize;
    EndField();
    EndVariableSizeField();
}

void TypeTreeTransfer::TransferTypelessData(void* sizeData, const char* name, uint32_t metaFlags)
{
    uint8_t element = 0;
    BeginArrayField(name, "TypelessData", sizeData, metaFlags);
    BeginField("data", "UInt8", &element, metaFlags);
    m_Current->m_ByteSize = 1;
    EndField();
    EndVariableSizeField();
    // The array node is closed by now, so the alignment mark lands on that node within its father.
    Align();
}

void GenerateTypeTree(Object& object, TypeTree& root, uint32_t flags)
{
    root.Reset();
    const ClassInfo* info = GetClassInfo(object.GetClassID());
    // Without class info the size is 0, no field passes the range test in BeginField, and all byte
    // offsets stay -1.
    TypeTreeTransfer transfer(root, flags, &object, info != nullptr ? info->size : 0);
    object.TransferTypeTree(transfer);
}
