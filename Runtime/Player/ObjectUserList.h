#pragma once

#include "Runtime/Core/Utilities/DynamicArray.h"

#include <cstdint>

class MessageIdentifier;
class Object;
class ObjectUserList;

// What an entry of a user list points at: another list or a listener. Both begin with their owner, so
// the object to notify is found the same way for either.
class ObjectUserSide
{
public:
    Object& GetOwner() const { return m_Owner; }

protected:
    explicit ObjectUserSide(Object& owner) : m_Owner(owner) {}
    ~ObjectUserSide() = default;

private:
    Object& m_Owner;
};

// One-way membership in another object's user list: the watched object tells the listener's owner
// when it changes, and the listener does not keep a list of its own. Registered with at most one list
// at a time (ObjectUserList::AddListener); destroying a registered listener unlinks it.
class ObjectUserListener : public ObjectUserSide
{
public:
    explicit ObjectUserListener(Object& owner) : ObjectUserSide(owner), m_List(nullptr), m_Index(-1) {}
    ~ObjectUserListener();
    ObjectUserListener(const ObjectUserListener&) = delete;
    ObjectUserListener& operator=(const ObjectUserListener&) = delete;

    ObjectUserList* GetList() const { return m_List; }
    // The position of this listener's entry in its list; -1 when not registered.
    int32_t GetIndex() const { return m_Index; }

private:
    friend class ObjectUserList;
    ObjectUserList* m_List;
    int32_t m_Index;
};

// The objects that depend on an object, so that the object can notify them when it changes and either
// side forgets the other in constant time. A mutual link (AddUser): entry p of list A names list B and
// the position q of its mirror there, and entry q of B names A with position p. A listener
// (AddListener): the entry names the listener with position -1, and the listener knows its list and
// position. Order is not kept. Main thread only.
class ObjectUserList : public ObjectUserSide
{
public:
    explicit ObjectUserList(Object& owner) : ObjectUserSide(owner), m_Entries(kMemDynamicArray) {}
    ~ObjectUserList() { Clear(); }
    ObjectUserList(const ObjectUserList&) = delete;
    ObjectUserList& operator=(const ObjectUserList&) = delete;

    // Makes the owners of a and b users of each other; a list is never its own user.
    static void AddUser(ObjectUserList& a, ObjectUserList& b);
    // Registers the listener with this list, leaving the list it was in first.
    void AddListener(ObjectUserListener& listener);
    // Takes the listener out of its list; nothing when it is in none.
    static void Unlink(ObjectUserListener& listener);
    // Removes every entry's mirror from the other side and unregisters every listener, then frees the
    // entries.
    void Clear();
    // Room for at least count entries; storage the list does not own is copied into its own.
    void Reserve(size_t count) { m_Entries.Reserve(count); }
    // Sends the message without data to every user, last entry first; a user may leave the list (or
    // make others leave) while it runs.
    void SendMessageToUsers(const MessageIdentifier& message);

    int GetUserCount() const { return static_cast<int>(m_Entries.Size()); }
    Object& GetUser(int index) const { return m_Entries[index].other->GetOwner(); }

private:
    struct Entry
    {
        ObjectUserSide* other;
        // The mirror's position in the other list; -1 when other is a listener.
        int32_t indexInOther;
    };

    // Moves the last entry into the hole and tells its mirror (or its listener) the new position.
    void RemoveAt(int32_t index);

    DynamicArray<Entry> m_Entries;
};
