/*
 * Sends messages through a NativeMessageQueue and checks which reach a receiver, in what order,
 * and what stays pending. Appended messages wait until DeliverAll hands them to a
 * NativeMessageReceiver; a result other than delivered prints a console line, and the message is
 * dropped all the same. What a receiver sends during a pass joins that pass, up to a limit of
 * rounds, while a send from another thread waits for the next one. The last tests turn message
 * values into managed objects and go through SendNativeMessage, which feeds one shared queue.
 */
#include "Runtime/MessageQueue/NativeMessageQueue.h"

#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstring>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Sets the kind along with the text, because the kind decides which field of the value is read on
// conversion.
NativeMessage StringMessage(const std::string& object, const std::string& method, const std::string& text)
{
    NativeMessage message;
    message.objectName = object;
    message.methodName = method;
    message.value.kind = NativeMessageValue::kString;
    message.value.text = text;
    return message;
}

// Records every message it is handed; objects it does not know are "not found", methods they do not
// list have "no receiver". A hook runs inside each delivery, as a script would.
class RecordingReceiver : public NativeMessageReceiver
{
public:
    // Tests may change this between passes; adding an object here turns a failed lookup into a
    // delivery.
    std::map<std::string, std::vector<std::string>> methodsByObject;
    // Holds delivered messages only: both failed lookups in Receive return before the push.
    std::vector<NativeMessage> received;
    // May be left empty. It runs after the message has been recorded, on the thread that called
    // DeliverAll.
    std::function<void(const NativeMessage&)> onReceive;

    Result Receive(const NativeMessage& message) override
    {
        // The object is looked up before the method, so an unknown object is reported as such
        // whatever method was named.
        auto object = methodsByObject.find(message.objectName);
        if (object == methodsByObject.end())
            return Result::kObjectNotFound;
        bool hasMethod = false;
        for (const std::string& method : object->second)
            hasMethod = hasMethod || method == message.methodName;
        if (!hasMethod)
            return Result::kNoReceiver;
        received.push_back(message);
        if (onReceive)
            onReceive(message);
        return Result::kDelivered;
    }

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const NativeMessage& message : received)
            texts.push_back(message.value.text);
        return texts;
    }
};

// Gives each test its own queue, receiver and console capture, so nothing pending or printed
// carries over from one test to the next.
class NativeMessageQueueTest : public testing::Test
{
protected:
    NativeMessageQueue queue;
    RecordingReceiver receiver;
    ConsoleCapture console;

    void SetUp() override { receiver.methodsByObject["NativeToolkit"] = {"OnPicked", "OnDialog"}; }
    // The message is a local that is gone on return while delivery comes later, so the queue has
    // to hold its own copy. Worker threads call this too; it touches no fixture state but the
    // queue.
    void Send(const std::string& object, const std::string& method, const std::string& text)
    {
        NativeMessage message = StringMessage(object, method, text);
        queue.Append(&message, 1);
    }
};

TEST_F(NativeMessageQueueTest, DeliversInOrderOfArrivalOnceAndReportsFailuresWithoutKeepingThem)
{
    Send("NativeToolkit", "OnPicked", "a");
    Send("Missing", "OnPicked", "lost");
    Send("NativeToolkit", "OnDialog", "b");
    Send("NativeToolkit", "NoSuchMethod", "unheard");
    Send("NativeToolkit", "OnPicked", "");

    queue.DeliverAll(receiver);

    EXPECT_EQ(receiver.Texts(), (std::vector<std::string>{"a", "b", ""}));
    // The empty text still arrives as a string value, so it stays distinct from a message without
    // a value.
    EXPECT_EQ(receiver.received[2].value.kind, NativeMessageValue::kString);
    // Printed on the console, not reported as errors.
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{
                                   "SendMessage: object Missing not found!\n",
                                   "SendMessage: object NativeToolkit does not have receiver for function NoSuchMethod!\n",
                               }));
    EXPECT_TRUE(console.Reports().empty());

    console.Clear();
    // The object that was missing now exists. Had the queue kept the failed message for another
    // try, this second pass would deliver it and the count would rise to 4.
    receiver.methodsByObject["Missing"] = {"OnPicked"};
    queue.DeliverAll(receiver);
    EXPECT_EQ(receiver.received.size(), 3u);
    EXPECT_EQ(console.Text(), "");
    EXPECT_EQ(queue.GetPendingCount(), 0u);
}

TEST_F(NativeMessageQueueTest, MessageSentByAReceiverGoesOutInTheSamePassAfterTheQueuedOnes)
{
    // The hook sends on the delivering thread in the middle of a pass, so Append must not block
    // there. The check for "first" keeps the answer from causing another answer.
    receiver.onReceive = [&](const NativeMessage& message) {
        if (message.value.text == "first")
            Send("NativeToolkit", "OnPicked", "answer");
    };
    Send("NativeToolkit", "OnPicked", "first");
    Send("NativeToolkit", "OnPicked", "second");

    queue.DeliverAll(receiver);

    EXPECT_EQ(receiver.Texts(), (std::vector<std::string>{"first", "second", "answer"}));
}

// Each delivery queues exactly one more message, so every round delivers one and leaves one. With
// a limit of three rounds, "start" and two "again" would be delivered and a third "again" left
// pending.
TEST_F(NativeMessageQueueTest, ReceiversThatKeepAnsweringEachOtherLeaveTheRestForTheNextPass)
{
    receiver.onReceive = [&](const NativeMessage&) { Send("NativeToolkit", "OnPicked", "again"); };
    Send("NativeToolkit", "OnPicked", "start");

    queue.DeliverAll(receiver);

    EXPECT_EQ(receiver.received.size(), size_t(NativeMessageQueue::kMaxDeliveryRounds));
    EXPECT_EQ(queue.GetPendingCount(), 1u);
}

// A sender on another thread waits for a running pass to end: its message goes out in the next pass.
TEST_F(NativeMessageQueueTest, SenderOnAnotherThreadDuringAPassIsDeliveredInTheNextPass)
{
    // Declared outside the hook so it can be joined after the pass. Joining inside the hook would
    // deadlock: the worker's send waits for the pass, and the pass would wait for the worker.
    std::thread worker;
    std::atomic<bool> sending{false};
    receiver.onReceive = [&](const NativeMessage& message) {
        if (message.value.text != "start the worker")
            return;
        worker = std::thread([&] {
            // Set before the send, because the send blocks until the pass ends; set afterwards,
            // the flag would leave the hook spinning forever.
            sending = true;
            Send("NativeToolkit", "OnPicked", "from the worker");
        });
        while (!sending.load())
            std::this_thread::yield();
    };
    Send("NativeToolkit", "OnPicked", "start the worker");
    Send("NativeToolkit", "OnPicked", "queued before");

    queue.DeliverAll(receiver);
    // Once joined, the worker has finished its append, which makes the pending count of 1 certain
    // whether it was already waiting or came after the pass.
    worker.join();

    EXPECT_EQ(receiver.Texts(), (std::vector<std::string>{"start the worker", "queued before"}));
    EXPECT_EQ(queue.GetPendingCount(), 1u);
    queue.DeliverAll(receiver);
    EXPECT_EQ(receiver.Texts(), (std::vector<std::string>{"start the worker", "queued before", "from the worker"}));
}

TEST_F(NativeMessageQueueTest, MessagesFromManyThreadsAllArriveInEachSendersOrder)
{
    constexpr int kThreads = 4;
    constexpr int kMessagesPerThread = 200;
    std::atomic<bool> go{false};
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
    {
        // The sender number t is captured by value because the loop goes on changing it; what is
        // captured by reference outlives the threads, which are joined below.
        senders.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < kMessagesPerThread; ++i)
                Send("NativeToolkit", "OnPicked", std::to_string(t) + ":" + std::to_string(i));
        });
    }
    go = true;
    // Delivery passes race the senders, as frames would.
    while (receiver.received.size() < size_t(kThreads * kMessagesPerThread))
        queue.DeliverAll(receiver);
    for (std::thread& sender : senders)
        sender.join();
    // The loop above ended with all 800 messages received, so this pass could bring only surplus
    // copies, which the check on each index would catch.
    queue.DeliverAll(receiver);

    // Holds the index expected next from each sender. "2:17" must come directly after "2:16" among
    // the messages of sender 2, while messages of other senders may fall between them.
    std::vector<int> nextBySender(kThreads, 0);
    for (const std::string& text : receiver.Texts())
    {
        const int sender = std::stoi(text.substr(0, text.find(':')));
        const int index = std::stoi(text.substr(text.find(':') + 1));
        EXPECT_EQ(index, nextBySender[sender]) << text;
        nextBySender[sender] = index + 1;
    }
    EXPECT_EQ(nextBySender, std::vector<int>(kThreads, kMessagesPerThread));
}

// T must be the native type behind the boxed class, since the unboxed pointer is cast to it
// unchecked: int32_t for Int32, float for Single. The ASSERT ends just this helper; the calling
// test goes on.
template<class T>
void ExpectBoxed(const NativeMessageValue& value, const std::string& className, T expected)
{
    DorvanObject* boxed = NativeMessageValueToManaged(value);
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(dorvan_class_get_name(dorvan_object_get_class(boxed)), className);
    EXPECT_EQ(*static_cast<T*>(dorvan_object_unbox(boxed)), expected);
}

TEST(NativeMessageValue, BecomesTheManagedArgumentOfItsKind)
{
    if (dorvan_thread_current() == nullptr)
        dorvan_start_runtime("DORVAN Root Domain");

    // One value is reused for all kinds and keeps its earlier fields, so the conversion must go by
    // the kind alone: in the float case the integer is still 42.
    NativeMessageValue value;
    value.kind = NativeMessageValue::kInteger;
    value.integer = 42;
    ExpectBoxed(value, "Int32", int32_t(42));
    value.kind = NativeMessageValue::kFloat;
    value.floatValue = 2.5f;
    ExpectBoxed(value, "Single", 2.5f);

    value.kind = NativeMessageValue::kString;
    for (const std::string& text : {std::string("caf\xc3\xa9"), std::string()})
    {
        value.text = text;
        DorvanObject* managed = NativeMessageValueToManaged(value);
        ASSERT_NE(managed, nullptr) << "an empty text is the empty string, not null";
        char* utf8 = dorvan_string_to_utf8(reinterpret_cast<DorvanString*>(managed));
        EXPECT_EQ(std::string(utf8), text);
        // The UTF-8 buffer comes from the runtime and goes back through its own free function,
        // after the comparison has copied it.
        dorvan_free_memory(utf8);
    }

    // Kinds with no managed counterpart here, named or out of range, become null rather than some
    // default object.
    for (int32_t kind : {int32_t(NativeMessageValue::kNone), int32_t(NativeMessageValue::kList), int32_t(0), int32_t(9)})
    {
        value.kind = kind;
        EXPECT_EQ(NativeMessageValueToManaged(value), nullptr) << kind;
    }
}

TEST(SendNativeMessage, CopiesTheSendersTextsAndReadsNullAsEmpty)
{
    NativeMessageQueue& queue = GetNativeMessageQueue();
    RecordingReceiver receiver;
    receiver.methodsByObject["NativeToolkit"] = {"OnPicked"};
    receiver.methodsByObject[""] = {""};
    ConsoleCapture console;
    // The queue is shared by the whole process, so it is emptied first; the capture is already in
    // place for any lines this prints.
    queue.DeliverAll(receiver);

    std::string object = "NativeToolkit", method = "OnPicked", text = "picked.png";
    SendNativeMessage(object.c_str(), method.c_str(), text.c_str());
    // Overwrites the buffers at the same length after sending. A queue that had kept the pointers
    // would now deliver x's.
    object.assign(object.size(), 'x');
    method.assign(method.size(), 'x');
    text.assign(text.size(), 'x');
    // Null names arrive as empty strings, which is why the receiver lists an empty object with an
    // empty method.
    SendNativeMessage(nullptr, nullptr, nullptr);

    queue.DeliverAll(receiver);

    ASSERT_EQ(receiver.received.size(), 2u);
    EXPECT_EQ(receiver.received[0].objectName, "NativeToolkit");
    EXPECT_EQ(receiver.received[0].methodName, "OnPicked");
    EXPECT_EQ(receiver.received[0].value.text, "picked.png");
    EXPECT_EQ(receiver.received[1].value.kind, NativeMessageValue::kString);
    EXPECT_EQ(receiver.received[1].value.text, "");
}
} // namespace
