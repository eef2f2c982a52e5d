#pragma once

// Fixtures of the animation asset suites: the object model with the animation classes, and the message
// handler over any such fixture, where animation clips can stand in for an asset's users.

#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "tests/support/ObjectTestSupport.h"

#include <vector>

class AnimationObjectTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        RegisterAllClasses();
        RegisterAnimationClasses();
        InitializeEngineClasses();
    }

    template<class T>
    T* ProduceNamed(const char* name)
    {
        T* object = Produce<T>();
        object->SetName(name);
        return object;
    }
};

// The message handler, built after the classes that need their own handlers (InitializeHandlerClasses)
// and, when ClipUserMessage names a message, with animation clips recording it into Received().
template<class Base>
class MessageHandlerTest : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        CreateMessageHandler();
        InitializeHandlerClasses();
        if (const MessageIdentifier* message = ClipUserMessage())
            RegisterMessageCallback(AnimationClip::kClassID, *message, &Receive, kMessageParameterNone);
        BuildMessageHandlerTables();
        Received().clear();
    }
    void TearDown() override
    {
        Base::TearDown();
        DestroyMessageHandler();
    }

    virtual void InitializeHandlerClasses() {}
    virtual const MessageIdentifier* ClipUserMessage() const { return nullptr; }

    static std::vector<Object*>& Received()
    {
        static std::vector<Object*> received;
        return received;
    }
    static void Receive(Object* receiver, int, MessageData&) { Received().push_back(receiver); }
};
