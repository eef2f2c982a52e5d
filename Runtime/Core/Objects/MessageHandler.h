#pragma once

#include "Runtime/Core/Objects/MessageIdentifier.h"

#include <map>
#include <string>
#include <vector>

class Object;

typedef void (*MessageHandlerFunction)(Object* receiver, int messageIndex, MessageData& data);
typedef bool (*CanHandleMessageFunction)(Object* receiver, int messageIndex, MessageData& data);

// The handlers of one class, by message index.
class ClassMessageTable
{
public:
    // Takes from the ancestor every handler (and its parameter type) this class lacks, and its general
    // handler when this class has none.
    void InheritFrom(const ClassMessageTable& ancestor);
    // Calls the handler at the index, or else the general handler.
    void HandleMessage(Object* receiver, int messageIndex, MessageData& data) const;
    // A handler at the index answers yes without calling anything; otherwise a general handler asks its
    // can-handle test for messages that scripts may handle.
    bool WillHandleMessage(Object* receiver, int messageIndex, int messageOptions) const;

    bool HasHandler(int messageIndex) const;
    int GetParameterType(int messageIndex) const;

    std::vector<MessageHandlerFunction> handlers;
    std::vector<int> parameterTypes;  // 0 where not set
    MessageHandlerFunction generalHandler = nullptr;
    CanHandleMessageFunction canHandle = nullptr;
};

// The message registry: numbering of the declared messages, per-class handler tables and the support
// matrix. Built on the main thread during start-up and read without a lock afterwards.
class MessageHandler
{
public:
    // Numbers the declared messages by the byte order of their names.
    void Initialize();
    // Takes the registrations, with inheritance applied, and builds the support matrix.
    void BuildTables(std::vector<ClassMessageTable>& registrations);

    // Whether objects of the class handle the message; false for an ID or index outside the tables.
    bool HasMessageSupport(int classID, int messageIndex) const
    {
        if (classID < 0 || classID >= m_ClassCount || messageIndex < 0 || messageIndex >= m_MessageCount)
            return false;
        return m_SupportMatrix[static_cast<size_t>(messageIndex) * m_ClassCount + classID];
    }
    bool WillHandleMessage(Object* receiver, int classID, int messageIndex) const;
    // Sets or clears the support bit of one class for one message; nothing else changes (a subsystem
    // mutes a message it would otherwise be sent about its own writes). An ID or index outside the
    // tables changes nothing.
    void SetMessageHandlerEnabled(int classID, int messageIndex, bool enabled)
    {
        if (classID >= 0 && classID < m_ClassCount && messageIndex >= 0 && messageIndex < m_MessageCount)
            m_SupportMatrix[static_cast<size_t>(messageIndex) * m_ClassCount + classID] = enabled;
    }
    // Delivery to one object: calls the class's handler when the class supports the message. Answers
    // whether it did.
    bool HandleMessage(Object* receiver, int classID, const MessageIdentifier& message, MessageData& data) const;

    const ClassMessageTable* GetClassTable(int classID) const;
    const char* GetMessageName(int messageIndex) const;
    int GetMessageParameterType(int messageIndex) const;
    // The registry's copy of the identifier; null outside the numbered messages.
    const MessageIdentifier* GetMessageIdentifier(int messageIndex) const;
    // The index of a numbered message's name, or -1.
    int GetMessageIndex(const char* name) const;
    int GetMessageCount() const { return m_MessageCount; }
    int GetClassCount() const { return m_ClassCount; }

private:
    std::vector<bool> m_SupportMatrix;  // bit messageIndex * class count + classID
    int m_ClassCount = 0;
    int m_MessageCount = 0;
    std::vector<ClassMessageTable> m_ClassTables;
    std::vector<MessageIdentifier> m_Identifiers;
    std::map<std::string, int> m_NameToIndex;
};

// Creates the registry and numbers the messages; the class registry must be complete.
void CreateMessageHandler();
// Registers the handler of one message for one class (from the classes' initialize hooks).
void RegisterMessageCallback(int classID, const MessageIdentifier& message, MessageHandlerFunction handler,
                             int parameterType);
// Registers the general handler that serves every script message of a class, with its can-handle test.
void SetClassMessageFunctions(int classID, MessageHandlerFunction generalHandler, CanHandleMessageFunction canHandle);
// Applies inheritance and builds the support matrix; later registrations have no effect.
void BuildMessageHandlerTables();
MessageHandler& GetMessageHandlerTable();
// The registry's SetMessageHandlerEnabled; nothing happens while there is no registry.
void SetMessageHandlerEnabled(int classID, int messageIndex, bool enabled);
void DestroyMessageHandler();
