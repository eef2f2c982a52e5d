#pragma once

#include "Runtime/Core/Memory/StlLabelAllocator.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

// One node of an object's serialized layout: a field with its name, type name, byte size in the binary
// passes (-1 when variable), version, meta flags and, for fields inside the object, its byte offset.
// Trees live in memory only (label "TypeTree"); whoever holds the root owns the tree.
class TypeTree
{
public:
    typedef std::list<TypeTree, StlLabelAllocator<TypeTree, kMemTypeTree>> Children;

    TypeTree();

    // Drops the children and returns the node to its new state.
    void Reset();

    // Field names and types equal, sizes and versions equal, MetaFlags::AlignAfter equal, and the
    // children equal in order. Index, offsets, data and other meta bits are not compared.
    static bool IsEqual(const TypeTree& a, const TypeTree& b);
    // The descendant named by field names joined with "."; null when a name has no match. Each name
    // matches the first child with exactly that field name.
    static const TypeTree* FindChildByPath(const TypeTree& node, const char* path);

    Children m_Children;
    TypeTree* m_Father;
    std::string m_Type;
    std::string m_Name;
    int32_t m_ByteSize;
    int32_t m_Index;
    int32_t m_IsArray;
    int32_t m_Version;
    uint32_t m_MetaFlag;
    int32_t m_ByteOffset;
    void* m_DirectPtr;
    // The names a script field was serialized under before it was renamed, for readers of data keyed by
    // field name (the binary passes go by position). Not compared by IsEqual.
    std::vector<std::string> m_FormerNames;
};
