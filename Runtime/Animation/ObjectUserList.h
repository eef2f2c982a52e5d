#pragma once

#include "Runtime/Core/Utilities/DynamicArray.h"

#include <cstdint>

class MessageIdentifier;
class Object;

// The objects that depend on an object, linked both ways so that either side forgets the other in
// constant time: entry p of list A names list B and the position q of its mirror there, and entry q of B
// names A with position p. Order is not kept. Main thread only.
class ObjectUserList
{
public:
    explicit ObjectUserList(Object& owner) : m_Owner(owner), m_Entries(kMemDynamicArray) {}
    ~ObjectUserList() { Clear(); }
    ObjectUserList(const ObjectUserList&) = delete;
    ObjectUserList& operator=(const ObjectUserList&) = delete;

    // Makes the owners of a and b users of each other; a list is never its own user.
    static void AddUser(ObjectUserList& a, ObjectUserList& b);
    // Removes every entry's mirror from the other side, then frees the entries.
    void Clear();
    // Sends the message without data to every user, last entry first; a user may leave the list (or
    // make others leave) while it runs.
    void SendMessageToUsers(const MessageIdentifier& message);

    Object& GetOwner() const { return m_Owner; }
    int GetUserCount() const { return static_cast<int>(m_Entries.Size()); }
    Object& GetUser(int index) const { return m_Entries[index].other->m_Owner; }

private:
    struct Entry
    {
        ObjectUserList* other;
        int32_t indexInOther;
    };

    void Append(ObjectUserList& other, int32_t indexInOther);
    // Moves the last entry into the hole and tells its mirror the new position.
    void RemoveAt(int32_t index);

    Object& m_Owner;
    DynamicArray<Entry> m_Entries;
};
