#pragma once

#include "Platform/Dorvan/DorvanApi.h"
#include "Runtime/Core/Threads/Mutex.h"

#include <cstdint>
#include <string>
#include <vector>

// The argument of a message from native code to scripts. Copies are deep: the queue owns its messages
// outright, so a sender may free its own strings as soon as the send returns.
struct NativeMessageValue
{
    enum Kind : int32_t
    {
        kNone = 1,
        kInteger = 2,
        kFloat = 3,
        kString = 4,
        kList = 5,
    };

    int32_t kind = kNone;
    int32_t integer = -1;
    float floatValue = -1.0f;
    std::string text;
    std::vector<NativeMessageValue> elements;
};

struct NativeMessage
{
    std::string objectName;
    std::string methodName;
    NativeMessageValue value;
};

// The managed argument for a value: a boxed System.Int32 or System.Single, a managed string (the empty
// string for an empty text, never null), or null for kNone, a list and any other kind. A new object on
// each call; the managed runtime must be running.
DorvanObject* NativeMessageValueToManaged(const NativeMessageValue& value);

// What delivery calls for each message: finds the active game object by name or "/" path and calls the
// method on each of its script behaviours that has it, converting the value to the managed argument.
class NativeMessageReceiver
{
public:
    enum class Result
    {
        kDelivered,
        kObjectNotFound,   // missing, inactive, or an empty name
        kNoReceiver,       // the object has no script behaviour with that method
    };

    virtual ~NativeMessageReceiver() = default;
    virtual Result Receive(const NativeMessage& message) = 0;
};

// Messages from any thread to scripts, delivered on the main thread once per frame in order of arrival.
// Each message is delivered exactly once whatever the outcome; a failed one is reported on the console
// and dropped.
class NativeMessageQueue
{
public:
    // Delivery rounds per pass. A receiver that sends a message sees it delivered in the same pass, after
    // the ones already queued; receivers that keep answering each other cannot hold the frame forever:
    // what is left after the last round waits for the next pass.
    static constexpr int kMaxDeliveryRounds = 16;

    // Any thread.
    void Append(const NativeMessage* messages, size_t count);

    // Main thread. The queue's lock is held for the whole pass, the calls into scripts included.
    void DeliverAll(NativeMessageReceiver& receiver);

    size_t GetPendingCount();

private:
    Mutex m_Mutex;
    // In order of arrival; its storage is reused from frame to frame.
    std::vector<NativeMessage> m_Pending;
};

// The process's one queue, made on first use (safe when two threads ask first at once).
NativeMessageQueue& GetNativeMessageQueue();

// The entry point for native code: a string message to `methodName` of the object `objectName`. Null
// texts read as empty.
extern "C" void SendNativeMessage(const char* objectName, const char* methodName, const char* message);
