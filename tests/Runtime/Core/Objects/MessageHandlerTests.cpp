#include "Runtime/Animation/AnimationClassList.h"
#include "Runtime/Physics/PhysicsClassList.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Scripting/ScriptingClassList.h"
#include "Runtime/UI/UIClassList.h"
#include "tests/support/ObjectTestSupport.h"
#include "tests/support/ConsoleCapture.h"

#include "Runtime/Core/Objects/MessageHandler.h"

#include <algorithm>
#include <string>
#include <utility>

namespace
{
// Filled by the handlers below and emptied in SetUp, so a test sees only its own deliveries.
std::vector<std::string> gDeliveries;
int gCanHandleCalls = 0;

void BehaviourHandler(Object* receiver, int messageIndex, MessageData& data)
{
    // Records the receiver's own class ID, which shows a handler being used by a class that
    // inherited it.
    gDeliveries.push_back("Behaviour:" + std::to_string(receiver->GetClassID()));
}
void AnimatorHandler(Object* receiver, int messageIndex, MessageData& data)
{
    gDeliveries.push_back("Animator");
}
void ScriptHandler(Object* receiver, int messageIndex, MessageData& data)
{
    gDeliveries.push_back(std::string("Script:") + GetMessageHandlerTable().GetMessageName(messageIndex));
}
bool ScriptCanHandle(Object* receiver, int messageIndex, MessageData& data)
{
    ++gCanHandleCalls;
    // Accepts only empty data. WillHandleMessage is given no data by its caller, so a yes shows
    // that it asked with an empty MessageData.
    return data.type == kMessageParameterNone && data.value == 0 && data.managedObject == nullptr;
}

class MessageHandlerTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        RegisterStandInClasses();
        gDeliveries.clear();
        gCanHandleCalls = 0;
    }
    void TearDown() override
    {
        // The registry is shared by the process; it goes before the base fixture undoes its own
        // set-up, and the next test starts without one.
        DestroyMessageHandler();
        ObjectModelTest::TearDown();
    }
};

TEST_F(MessageHandlerTest, MessagesAreNumberedByTheByteOrderOfTheirNames)
{
    CreateMessageHandler();
    MessageHandler& registry = GetMessageHandlerTable();

    EXPECT_EQ(60, registry.GetMessageCount());
    // This message gets no number, so it can be neither looked up by name nor bound to a handler.
    EXPECT_EQ(-1, kDestroyedComponent.messageID);
    EXPECT_EQ(-1, registry.GetMessageIndex("OnDestroyedComponent"));
    struct Expected
    {
        const MessageIdentifier& message;
        int index;
    };
    const Expected expected[] = {
        {kForceRecreateCollider, 0}, {kOnCollisionEnter, 12}, {kOnCollisionEnter2D, 13}, {kShiftLightmapIndex, 59}};
    // The numbers are read from the declared objects themselves: CreateMessageHandler writes each
    // index back into them.
    for (const Expected& e : expected)
    {
        EXPECT_EQ(e.index, e.message.messageID) << e.message.name;
        EXPECT_STREQ(e.message.name, registry.GetMessageName(e.index));
    }
    // Strictly increasing names prove both the sort order and that no name was numbered twice.
    for (int index = 1; index < registry.GetMessageCount(); ++index)
        EXPECT_LT(std::string(registry.GetMessageName(index - 1)), std::string(registry.GetMessageName(index)));

    const MessageIdentifier* copy = registry.GetMessageIdentifier(kServerInitialized.messageID);
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ("NetworkPlayer", copy->managedParameterClassName);
    EXPECT_EQ(kMessageParameterInt, registry.GetMessageParameterType(copy->messageID));
    EXPECT_EQ(kServerInitialized.messageID, copy->messageID);
    EXPECT_EQ(nullptr, registry.GetMessageIdentifier(-1));
    // The 60 messages have the indexes 0 to 59, so 60 is the first one outside.
    EXPECT_EQ(nullptr, registry.GetMessageIdentifier(60));
}

TEST_F(MessageHandlerTest, ConflictingDeclarationsAreReportedAndTheFirstIsKept)
{
    ConsoleCapture console;
    // These have to be declared before CreateMessageHandler, which gathers the existing
    // declarations. All but the last reuse a name that is already known with an int parameter.
    MessageIdentifier otherParameter("OnTransformChanged", 0, kMessageParameterBool);
    MessageIdentifier otherClass("OnTransformChanged", 0, kMessageParameterInt, "NetworkPlayer");
    MessageIdentifier otherEverything("OnTransformChanged", 1, kMessageParameterFloat, "NetworkPlayer");
    MessageIdentifier agreeing("OnTransformChanged", 0, kMessageParameterInt);
    MessageIdentifier keptOut("OnTransformChanged", kMessageNotRegistered, kMessageParameterFloat);
    MessageIdentifier keptOutAlone("OnSomethingLocal", kMessageNotRegistered);
    CreateMessageHandler();

    const std::string definitions = "There are conflicting definitions of the message: OnTransformChanged. The "
                                    "parameter of one message has to be the same across all definitions of that "
                                    "message.";
    // One report per differing declaration: otherParameter, otherClass, otherEverything and
    // keptOut. otherEverything differs in both type and class name and is still reported once.
    EXPECT_EQ(4, console.LinesContaining(definitions));
    // Only otherEverything counts here. keptOut also has other options, but kMessageNotRegistered
    // isn't treated as a conflict.
    EXPECT_EQ(1, console.LinesContaining("There are conflicting options of the message: OnTransformChanged"));
    EXPECT_EQ(5u, console.Lines().size());

    MessageHandler& registry = GetMessageHandlerTable();
    EXPECT_EQ(60, registry.GetMessageCount());
    EXPECT_EQ(kMessageParameterInt, registry.GetMessageParameterType(kTransformChanged.messageID));
    // A declaration gets its name's number even when it conflicts or is marked as not registered,
    // because another declaration brought the name in.
    for (const MessageIdentifier* declared : {&otherParameter, &agreeing, &keptOut})
        EXPECT_EQ(kTransformChanged.messageID, declared->messageID);
    // No other declaration brings this name in, so it stays unnumbered and the count remains 60.
    EXPECT_EQ(-1, keptOutAlone.messageID);
}

TEST_F(MessageHandlerTest, AClassSupportBitCanBeClearedAndSetAgain)
{
    // Without a registry there is nothing to change.
    SetMessageHandlerEnabled(4, 0, false);
    CreateMessageHandler();
    RegisterMessageCallback(4, kTransformChanged, BehaviourHandler, kMessageParameterInt);
    // A second class with the same message, to show that changing one class's bit leaves its
    // neighbours' bits alone.
    RegisterMessageCallback(kClassIDRigidbody, kTransformChanged, BehaviourHandler, kMessageParameterInt);
    BuildMessageHandlerTables();
    MessageHandler& registry = GetMessageHandlerTable();
    const int message = kTransformChanged.messageID;

    SetMessageHandlerEnabled(4, message, false);
    EXPECT_FALSE(registry.HasMessageSupport(4, message));
    EXPECT_TRUE(registry.HasMessageSupport(kClassIDRigidbody, message));
    SetMessageHandlerEnabled(4, message, true);
    EXPECT_TRUE(registry.HasMessageSupport(4, message));
    // Outside the tables: ignored, every bit as it was.
    for (const auto& [classID, index] : {std::pair{-1, message}, std::pair{registry.GetClassCount(), message},
                                         std::pair{4, -1}, std::pair{4, registry.GetMessageCount()}})
        SetMessageHandlerEnabled(classID, index, false);
    EXPECT_TRUE(registry.HasMessageSupport(4, message));
    EXPECT_TRUE(registry.HasMessageSupport(kClassIDRigidbody, message));
}

TEST_F(MessageHandlerTest, AHandlerOfTheWrongParameterTypeGetsNoSupportBit)
{
    ConsoleCapture console;
    CreateMessageHandler();
    RegisterMessageCallback(4, kTransformChanged, BehaviourHandler, kMessageParameterInt);
    // The message carries an int and this handler is registered for a bool, so the callback must
    // be left out of the tables.
    RegisterMessageCallback(kClassIDGameObject, kTransformChanged, BehaviourHandler, kMessageParameterBool);
    RegisterMessageCallback(kClassIDRigidbody, kOnJointBreak, BehaviourHandler, kMessageParameterNone);
    BuildMessageHandlerTables();

    MessageHandler& registry = GetMessageHandlerTable();
    EXPECT_TRUE(registry.HasMessageSupport(4, kTransformChanged.messageID));
    EXPECT_FALSE(registry.HasMessageSupport(kClassIDGameObject, kTransformChanged.messageID));
    EXPECT_TRUE(registry.HasMessageSupport(kClassIDRigidbody, kOnJointBreak.messageID));
    EXPECT_EQ(1, console.LinesContaining("The message: OnTransformChanged in the class with classID: 1 uses a parameter type "
                               "that is different from the message's parameter type: 100001 != 100000."));
    EXPECT_EQ(1u, console.Lines().size());

    Object* gameObject = Produce<StandInGameObject>();
    MessageData data;
    data.SetInt(kMessageParameterInt, 3);
    // The data has the type the message expects, so the refusal comes from the missing handler and
    // not from the data.
    EXPECT_FALSE(registry.HandleMessage(gameObject, kClassIDGameObject, kTransformChanged, data));
    EXPECT_TRUE(gDeliveries.empty());
}

TEST_F(MessageHandlerTest, DerivedClassesInheritTheNearestHandler)
{
    CreateMessageHandler();
    // Class 8 is the base whose handler the others inherit; Animator registers its own below and
    // must keep it.
    RegisterMessageCallback(8, kBecameVisible, BehaviourHandler, kMessageParameterNone);
    RegisterMessageCallback(kClassIDAnimator, kBecameVisible, AnimatorHandler, kMessageParameterNone);
    BuildMessageHandlerTables();
    // The tables are already built, so this registration has no effect on them, and Rigidbody is
    // expected to lack support further down.
    RegisterMessageCallback(kClassIDRigidbody, kBecameVisible, AnimatorHandler, kMessageParameterNone);  // too late

    MessageHandler& registry = GetMessageHandlerTable();
    const int visible = kBecameVisible.messageID;
    EXPECT_TRUE(registry.HasMessageSupport(kClassIDCanvas, visible));
    EXPECT_TRUE(registry.HasMessageSupport(kClassIDScriptBehaviour, visible));
    // Inheritance runs only from base to derived: a handler on class 8 gives its base Component
    // nothing.
    EXPECT_FALSE(registry.HasMessageSupport(kClassIDComponent, visible));
    EXPECT_FALSE(registry.HasMessageSupport(kClassIDRigidbody, visible));

    MessageData none;
    registry.HandleMessage(Produce<StandInCanvas>(), kClassIDCanvas, kBecameVisible, none);
    registry.HandleMessage(Produce<StandInAnimator>(), kClassIDAnimator, kBecameVisible, none);
    // Canvas, ID 223, has no handler of its own and is served by class 8's, while Animator's
    // nearer one wins for Animator.
    EXPECT_EQ((std::vector<std::string>{"Behaviour:223", "Animator"}), gDeliveries);
}

TEST_F(MessageHandlerTest, ScriptBehavioursSupportExactlyTheScriptMessages)
{
    CreateMessageHandler();
    // Sets one handler for the whole class instead of one per message. It applies to messages
    // whose options include kMessageSendToScripts.
    SetClassMessageFunctions(kClassIDScriptBehaviour, ScriptHandler, ScriptCanHandle);
    // A callback for a single message, needed because the class-wide handler doesn't cover it.
    RegisterMessageCallback(kClassIDScriptBehaviour, kDidModifyMesh, AnimatorHandler, kMessageParameterNone);
    BuildMessageHandlerTables();

    MessageHandler& registry = GetMessageHandlerTable();
    for (int index = 0; index < registry.GetMessageCount(); ++index)
    {
        const MessageIdentifier& message = *registry.GetMessageIdentifier(index);
        bool expected = (message.options & kMessageSendToScripts) != 0 || index == kDidModifyMesh.messageID;
        EXPECT_EQ(expected, registry.HasMessageSupport(kClassIDScriptBehaviour, index)) << message.name;
    }
    EXPECT_TRUE(registry.HasMessageSupport(kClassIDScriptBehaviour, kPreCull.messageID));
    EXPECT_TRUE(registry.HasMessageSupport(kClassIDScriptBehaviour, kApplicationPause.messageID));
    EXPECT_FALSE(registry.HasMessageSupport(kClassIDScriptBehaviour, kTransformChanged.messageID));

    Object* script = Produce<StandInScriptBehaviour>();
    MessageData paused;
    paused.SetInt(kMessageParameterBool, 1);
    registry.HandleMessage(script, kClassIDScriptBehaviour, kApplicationPause, paused);
    // Goes to the message's own callback and not to ScriptHandler, as the second delivery shows.
    registry.HandleMessage(script, kClassIDScriptBehaviour, kDidModifyMesh, paused);
    EXPECT_EQ((std::vector<std::string>{"Script:OnApplicationPause", "Animator"}), gDeliveries);

    EXPECT_TRUE(registry.WillHandleMessage(script, kClassIDScriptBehaviour, kPreCull.messageID));
    // This message is served by the class-wide handler, so the class's can-handle function had to
    // be asked.
    EXPECT_EQ(1, gCanHandleCalls);
    EXPECT_TRUE(registry.WillHandleMessage(script, kClassIDScriptBehaviour, kDidModifyMesh.messageID));
    EXPECT_FALSE(registry.WillHandleMessage(script, kClassIDScriptBehaviour, kTransformChanged.messageID));
    // Still one call: a message with its own callback is accepted without asking, and an
    // unsupported one is refused without asking.
    EXPECT_EQ(1, gCanHandleCalls);
}

TEST_F(MessageHandlerTest, QueriesAndRegistrationsOutsideTheTablesAreRefused)
{
    ConsoleCapture console;
    RegisterMessageCallback(4, kTransformChanged, BehaviourHandler, kMessageParameterNone);  // before the registry exists
    CreateMessageHandler();
    RegisterMessageCallback(4, kDestroyedComponent, BehaviourHandler, kMessageParameterNone);  // never numbered
    RegisterMessageCallback(-1, kTransformChanged, BehaviourHandler, kMessageParameterNone);
    SetClassMessageFunctions(kClassIDSpace, ScriptHandler, ScriptCanHandle);
    // One report for each refused call above: no registry yet, an unnumbered message, a negative
    // class ID and the first ID past the class-ID space.
    EXPECT_EQ(4u, console.Lines().size());
    // A valid registration still works after the refused ones.
    RegisterMessageCallback(4, kTransformChanged, BehaviourHandler, kMessageParameterInt);
    BuildMessageHandlerTables();

    MessageHandler& registry = GetMessageHandlerTable();
    const int changed = kTransformChanged.messageID;
    EXPECT_TRUE(registry.HasMessageSupport(4, changed));
    EXPECT_FALSE(registry.HasMessageSupport(-1, changed));
    // The class count is one past the largest registered ID: with Canvas at 223 it is 224, the
    // first ID without a table.
    EXPECT_FALSE(registry.HasMessageSupport(registry.GetClassCount(), changed));
    EXPECT_FALSE(registry.HasMessageSupport(4, -1));
    EXPECT_FALSE(registry.HasMessageSupport(4, registry.GetMessageCount()));
    // The class ID is out of range, so the answer is no even though the receiver is null.
    EXPECT_FALSE(registry.WillHandleMessage(nullptr, 100000, changed));
    EXPECT_EQ(nullptr, registry.GetClassTable(-5));
    EXPECT_STREQ("", registry.GetMessageName(1000));
    // One table per class ID up to the largest registered class (the stand-in Canvas).
    EXPECT_EQ(kClassIDCanvas + 1, registry.GetClassCount());
}
}
