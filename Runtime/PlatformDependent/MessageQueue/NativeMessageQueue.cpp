/*
 * Carries messages from native senders to a receiver through a mutex-guarded queue.
 * SendNativeMessage wraps its C strings in a message and appends it to the process-wide queue;
 * DeliverAll later takes the pending batch and hands it over in order on its caller's thread. A
 * message that cannot be delivered is reported and dropped, and the rest still go out. A separate
 * helper turns a message's value into a managed object.
 */
#include "Runtime/PlatformDependent/MessageQueue/NativeMessageQueue.h"

#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"

namespace
{
// Assigning a null pointer to a std::string is undefined, so null arguments from C callers become
// empty text.
const char* TextOrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

DorvanObject* BoxCoreValue(const char* typeName, const void* value)
{
    DorvanClass* klass = dorvan_class_from_name(dorvan_get_core_library_image(), "System", typeName);
    return dorvan_value_box(dorvan_current_domain(), klass, value);
}
}

DorvanObject* NativeMessageValueToManaged(const NativeMessageValue& value)
{
    switch (value.kind)
    {
        case NativeMessageValue::kInteger:
            return BoxCoreValue("Int32", &value.integer);
        case NativeMessageValue::kFloat:
            return BoxCoreValue("Single", &value.floatValue);
        case NativeMessageValue::kString:
            return reinterpret_cast<DorvanObject*>(
                dorvan_string_new_len(value.text.data(), static_cast<uint32_t>(value.text.size())));
        default:
            return nullptr;
    }
}

void NativeMessageQueue::Append(const NativeMessage* messages, size_t count)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Pending.insert(m_Pending.end(), messages, messages + count);
}

void NativeMessageQueue::DeliverAll(NativeMessageReceiver& receiver)
{
    // Messages appended while a batch is being delivered go out in the next round. The limit keeps
    // a receiver that triggers a new message each time from holding the caller here forever; what
    // is left stays pending for the next call.
    for (int round = 0; round < kMaxDeliveryRounds; ++round)
    {
        {
            Mutex::AutoLock lock(m_Mutex);
            if (m_Pending.empty())
                return;
            // Swapping empties the pending list in constant time, and the lock ends with this
            // block, so senders can append while the receiver runs.
            m_Delivering.swap(m_Pending);
        }
        for (const NativeMessage& message : m_Delivering)
        {
            switch (receiver.Receive(message))
            {
                case NativeMessageReceiver::Result::kDelivered:
                    break;
                case NativeMessageReceiver::Result::kObjectNotFound:
                    ReportError(FormatToString("SendMessage: object %s not found!", message.objectName.c_str()).c_str(),
                                __LINE__);
                    break;
                case NativeMessageReceiver::Result::kNoReceiver:
                    ReportError(FormatToString("SendMessage: object %s does not have receiver for function %s!",
                                               message.objectName.c_str(), message.methodName.c_str())
                                    .c_str(),
                                __LINE__);
                    break;
            }
        }
        // Must be empty before the next swap, which would otherwise put delivered messages back
        // into the pending list.
        m_Delivering.clear();
    }
}

size_t NativeMessageQueue::GetPendingCount()
{
    Mutex::AutoLock lock(m_Mutex);
    // Leaves out the batch DeliverAll has already taken.
    return m_Pending.size();
}

NativeMessageQueue& GetNativeMessageQueue()
{
    // Lives until the process ends: senders on other threads may still be running at exit.
    static NativeMessageQueue* const queue = new NativeMessageQueue();
    return *queue;
}

extern "C" void SendNativeMessage(const char* objectName, const char* methodName, const char* message)
{
    NativeMessage native;
    native.objectName = TextOrEmpty(objectName);
    native.methodName = TextOrEmpty(methodName);
    native.value.kind = NativeMessageValue::kString;
    native.value.text = TextOrEmpty(message);
    GetNativeMessageQueue().Append(&native, 1);
}
