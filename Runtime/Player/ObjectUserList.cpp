/*
 * Links dependent objects through entries that store each other's array positions, so either side
 * can drop a link without a search. RemoveAt fills the hole with the last entry and repairs the
 * one position this changes, which keeps both sides in step.
 */
#include "Runtime/Player/ObjectUserList.h"

#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Player/GameObject.h"

#include <algorithm>

ObjectUserListener::~ObjectUserListener() { ObjectUserList::Unlink(*this); }

void ObjectUserList::AddUser(ObjectUserList& a, ObjectUserList& b)
{
    if (&a == &b)
        return;
    // Both sizes are read before either push, as each entry stores where its mirror will land:
    // with 2 entries in a and 5 in b, a[2] stores 5 and b[5] stores 2.
    const int32_t positionInA = static_cast<int32_t>(a.m_Entries.Size());
    const int32_t positionInB = static_cast<int32_t>(b.m_Entries.Size());
    a.m_Entries.PushBack(Entry{&b, positionInB});
    b.m_Entries.PushBack(Entry{&a, positionInA});
}

void ObjectUserList::AddListener(ObjectUserListener& listener)
{
    Unlink(listener);
    listener.m_List = this;
    listener.m_Index = static_cast<int32_t>(m_Entries.Size());
    m_Entries.PushBack(Entry{&listener, -1});
}

void ObjectUserList::Unlink(ObjectUserListener& listener)
{
    if (listener.m_List == nullptr)
        return;
    listener.m_List->RemoveAt(listener.m_Index);
    listener.m_List = nullptr;
    listener.m_Index = -1;
}

void ObjectUserList::RemoveAt(int32_t index)
{
    const int32_t last = static_cast<int32_t>(m_Entries.Size()) - 1;
    if (index != last)
    {
        // Removing index 1 of 4 moves entry 3 there, and its mirror then stores 1 instead of 3.
        const Entry moved = m_Entries[last];
        m_Entries[index] = moved;
        if (moved.indexInOther == -1)
            static_cast<ObjectUserListener*>(moved.other)->m_Index = index;
        else
            static_cast<ObjectUserList*>(moved.other)->m_Entries[moved.indexInOther].indexInOther = index;
    }
    m_Entries.ResizeUninitialized(static_cast<size_t>(last));
}

void ObjectUserList::Clear()
{
    // Removing a mirror moves entries of the other list only (a list never links to itself); it may
    // rewrite the positions stored here, so each entry is read as it stands.
    for (const Entry& entry : m_Entries)
    {
        if (entry.indexInOther == -1)
        {
            ObjectUserListener& listener = *static_cast<ObjectUserListener*>(entry.other);
            listener.m_List = nullptr;
            listener.m_Index = -1;
        }
        else
            static_cast<ObjectUserList*>(entry.other)->RemoveAt(entry.indexInOther);
    }
    m_Entries.ClearDealloc();
}

void ObjectUserList::SendMessageToUsers(const MessageIdentifier& message)
{
    size_t i = m_Entries.Size();
    while (i > 0)
    {
        MessageData data;
        SendMessageToObject(m_Entries[i - 1].other->GetOwner(), message, data);
        // Clamped because users may leave during the call: if 2 of 5 go during the first message,
        // min(3, 4) continues at 3.
        i = std::min(m_Entries.Size(), i - 1);
    }
}
