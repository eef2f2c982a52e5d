#include "Runtime/MessageQueue/NativeMessageQueue.h"

#include "Runtime/Core/Utilities/LogAssert.h"

namespace
{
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
    // The lock is held for the whole pass, scripts included: a sender on another thread waits for the
    // pass to end and its message goes out in the next one. The lock is recursive, so a receiver on this
    // thread appends at once and its message is delivered later in this pass.
    Mutex::AutoLock lock(m_Mutex);
    size_t position = 0;
    size_t roundEnd = m_Pending.size();
    for (int round = 0; position < m_Pending.size(); ++position)
    {
        // The messages appended while a round ran make the next round; receivers that keep answering
        // each other cannot hold the frame forever: what is left after the last round waits.
        if (position == roundEnd)
        {
            if (++round == kMaxDeliveryRounds)
                break;
            roundEnd = m_Pending.size();
        }
        // Taken out of the array: an append during the call may move its storage.
        const NativeMessage message = std::move(m_Pending[position]);
        switch (receiver.Receive(message))
        {
            case NativeMessageReceiver::Result::kDelivered:
                break;
            case NativeMessageReceiver::Result::kObjectNotFound:
                PrintConsole("SendMessage: object %s not found!\n", message.objectName.c_str());
                break;
            case NativeMessageReceiver::Result::kNoReceiver:
                PrintConsole("SendMessage: object %s does not have receiver for function %s!\n",
                             message.objectName.c_str(), message.methodName.c_str());
                break;
        }
    }
    m_Pending.erase(m_Pending.begin(), m_Pending.begin() + static_cast<std::ptrdiff_t>(position));
}

size_t NativeMessageQueue::GetPendingCount()
{
    Mutex::AutoLock lock(m_Mutex);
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
