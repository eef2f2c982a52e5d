#pragma once

#include "Runtime/Animation/AnimationClassList.h"
#include "Runtime/Player/ObjectUserList.h"
#include "Runtime/Player/NamedObject.h"

class MessageIdentifier;

// The abstract base of what a controller can play. It keeps the objects that use it (controllers link
// themselves), so that they hear when it changes; it has no serialized fields of its own.
class Motion : public NamedObject
{
public:
    VORNA_ENGINE_CLASS(Motion)

    explicit Motion(MemoryLabel label) : NamedObject(label), m_Users(*this) {}
    ~Motion() override {}
    int GetClassID() const override { return kClassID; }

    // Links the user and the motion as users of each other.
    virtual void AddObjectUser(ObjectUserList& user) { ObjectUserList::AddUser(user, m_Users); }
    void NotifyObjectUsers(const MessageIdentifier& message) { m_Users.SendMessageToUsers(message); }
    ObjectUserList& GetUserList() { return m_Users; }

    static void AddToClassRegistry();
    static void RegisterClass();

private:
    ObjectUserList m_Users;
};
