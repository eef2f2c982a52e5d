/*
 * Sets up, compares and searches the nodes of a type tree. A new or reset node has size, index and
 * byte offset at -1, so a pass that fills the tree has to set what it knows. The comparison and
 * the path search walk down from the node they are given and never look at m_Father, so a subtree
 * can stand in for a whole tree.
 */
#include "Runtime/Serialize/TypeTree.h"

#include "Runtime/Serialize/TransferFlags.h"

#include <cstring>

TypeTree::TypeTree()
    : m_Father(nullptr)
    , m_ByteSize(-1)
    , m_Index(-1)
    , m_IsArray(0)
    , m_Version(1)
    , m_MetaFlag(0)
    , m_ByteOffset(-1)
    , m_DirectPtr(nullptr)
{
}

void TypeTree::Reset()
{
    m_Children.clear();
    m_Father = nullptr;
    m_Type.clear();
    m_Name.clear();
    m_ByteSize = -1;
    m_Index = -1;
    m_IsArray = 0;
    m_Version = 1;
    m_MetaFlag = 0;
    m_ByteOffset = -1;
    m_DirectPtr = nullptr;
    m_FormerNames.clear();
}

bool TypeTree::IsEqual(const TypeTree& a, const TypeTree& b)
{
    if (a.m_ByteSize != b.m_ByteSize || a.m_Name != b.m_Name || a.m_Type != b.m_Type || a.m_Version != b.m_Version)
        return false;
    if ((a.m_MetaFlag & MetaFlags::AlignAfter) != (b.m_MetaFlag & MetaFlags::AlignAfter))
        return false;
    // Equal counts let the loop below advance both iterators while testing only the first for its
    // end.
    if (a.m_Children.size() != b.m_Children.size())
        return false;
    for (Children::const_iterator i = a.m_Children.begin(), j = b.m_Children.begin(); i != a.m_Children.end(); ++i, ++j)
        if (!IsEqual(*i, *j))
            return false;
    return true;
}

const TypeTree* TypeTree::FindChildByPath(const TypeTree& node, const char* path)
{
    const TypeTree* current = &node;
    const char* name = path;
    while (true)
    {
        const char* dot = std::strchr(name, '.');
        const size_t length = dot != nullptr ? static_cast<size_t>(dot - name) : std::strlen(name);
        const TypeTree* found = nullptr;
        for (const TypeTree& child : current->m_Children)
        {
            // The length is compared first, so a prefix is no match: for the path "ab.c" the first
            // step has length 2 and skips a child named "abc".
            if (child.m_Name.size() == length && std::memcmp(child.m_Name.data(), name, length) == 0)
            {
                found = &child;
                break;
            }
        }
        if (found == nullptr)
            return nullptr;
        current = found;
        if (dot == nullptr)
            return current;
        name = dot + 1;
    }
}
