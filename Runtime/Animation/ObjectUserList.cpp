/*
 * Keeps two lists of mutual links consistent while entries are added, moved and removed. Both
 * directions store the partner's index, so a change of position on one side must be written to the
 * other at once.
 */
#include "Runtime/Animation/ObjectUserList.h"

#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Player/GameObject.h"

#include <algorithm>

void ObjectUserList::AddUser(ObjectUserList& a, ObjectUserList& b)
{
    if (&a == &b)
        return;
    // Both positions are taken before either append, because each new entry must name the slot its
    // mirror is about to fill.
    const int32_t positionInA = static_cast<int32_t>(a.m_Entries.Size());
    const int32_t positionInB = static_cast<int32_t>(b.m_Entries.Size());
    a.Append(b, positionInB);
    b.Append(a, positionInA);
}

void ObjectUserList::Append(ObjectUserList& other, int32_t indexInOther)
{
    m_Entries.PushBack(Entry{&other, indexInOther});
}

void ObjectUserList::RemoveAt(int32_t index)
{
    const int32_t last = static_cast<int32_t>(m_Entries.Size()) - 1;
    if (index != last)
    {
        const Entry moved = m_Entries[last];
        m_Entries[index] = moved;
        moved.other->m_Entries[moved.indexInOther].indexInOther = index;
    }
    m_Entries.ResizeUninitialized(static_cast<size_t>(last));
}

void ObjectUserList::Clear()
{
    // A mirror's removal moves entries of the other list only (a list never links to itself).
    for (const Entry& entry : m_Entries)
        entry.other->RemoveAt(entry.indexInOther);
    m_Entries.ClearDealloc();
}

void ObjectUserList::SendMessageToUsers(const MessageIdentifier& message)
{
    size_t i = m_Entries.Size();
    while (i > 0)
    {
        MessageData data;
        SendMessageToObject(m_Entries[i - 1].other->m_Owner, message, data);
        // A callback may have shrunk the list: from i = 5 with 2 entries left, the next index is
        // min(2, 4) = 2.
        i = std::min(m_Entries.Size(), i - 1);
    }
}
