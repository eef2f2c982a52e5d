/*
 * Numbers the declared messages and dispatches each one to the function a class registered for it.
 * CreateMessageHandler comes first, because a registration needs the index that Initialize writes
 * into the message. RegisterMessageCallback and SetClassMessageFunctions then collect handlers per
 * class in a temporary list, and BuildMessageHandlerTables merges in the ancestors' handlers and
 * fills a bit matrix of message by class. Delivery tests that bit before it looks up a function,
 * so a muted or mismatched message stops there. The registry and the temporary list are file-level
 * pointers, created and deleted together.
 */
#include "Runtime/Core/Objects/MessageHandler.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/HeldClassIDs.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
MessageHandler* gMessageHandler = nullptr;
// Registrations by class ID until the tables are built.
std::vector<ClassMessageTable>* gRegistrations = nullptr;
// The largest class ID derived from Component: every component class gets a registration entry.
int gLargestComponentClassID = 0;

bool SameText(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}

typedef std::map<std::string, MessageIdentifier*> DeclarationsByName;

// The first declaration of every name not kept out of the registry; later declarations of a name must
// agree with it.
void CollectMessageIdentifiers(DeclarationsByName& collected)
{
    ForEachDeclaredMessageIdentifier(
        [](MessageIdentifier& declared, void* userData) {
            if ((declared.options & kMessageNotRegistered) != 0)
                return;
            DeclarationsByName& byName = *static_cast<DeclarationsByName*>(userData);
            auto inserted = byName.emplace(declared.name, &declared);
            if (inserted.second)
                return;
            const MessageIdentifier& kept = *inserted.first->second;
            std::string parameterConflict = std::string("There are conflicting definitions of the message: ") +
                                            declared.name +
                                            ". The parameter of one message has to be the same across all definitions "
                                            "of that message.";
            // A conflict is only reported: the later declaration still gets the name's index,
            // while the registry's options and parameter type come from the first.
            if (kept.parameterType != declared.parameterType)
                ReportError(parameterConflict.c_str(), __LINE__);
            if (!SameText(kept.managedParameterClassName, declared.managedParameterClassName))
                ReportError(parameterConflict.c_str(), __LINE__);
            if (kept.options != declared.options)
                ReportError((std::string("There are conflicting options of the message: ") + declared.name).c_str(),
                            __LINE__);
        },
        &collected);
}

// Grows the list on demand and returns a pointer into it, valid only until the next growth, so
// callers must use it at once. With a largest component ID of 120, a registration for class 5
// makes 121 entries and a later one for class 250 makes 251.
ClassMessageTable* RegistrationFor(int classID)
{
    if (gRegistrations == nullptr || classID < 0 || classID >= kClassIDSpace)
    {
        ReportError(FormatToString("Messages cannot be registered for class %d now", classID).c_str(), __LINE__);
        return nullptr;
    }
    size_t needed = static_cast<size_t>(std::max(classID, gLargestComponentClassID)) + 1;
    if (gRegistrations->size() < needed)
        gRegistrations->resize(needed);
    return &(*gRegistrations)[classID];
}
}

// Fills gaps only, so calling it for the parent and then for the grandparent keeps the parent's
// handler where both have one. A class with 3 entries and an ancestor with 8 grows to 8, and the 5
// new null entries are open to the ancestor's handlers.
void ClassMessageTable::InheritFrom(const ClassMessageTable& ancestor)
{
    if (handlers.size() < ancestor.handlers.size())
    {
        handlers.resize(ancestor.handlers.size(), nullptr);
        parameterTypes.resize(ancestor.handlers.size(), 0);
    }
    for (size_t index = 0; index < ancestor.handlers.size(); ++index)
    {
        if (handlers[index] == nullptr && ancestor.handlers[index] != nullptr)
        {
            handlers[index] = ancestor.handlers[index];
            parameterTypes[index] = ancestor.parameterTypes[index];
        }
    }
    if (generalHandler == nullptr)
    {
        generalHandler = ancestor.generalHandler;
        canHandle = ancestor.canHandle;
    }
}

bool ClassMessageTable::HasHandler(int messageIndex) const
{
    return messageIndex >= 0 && static_cast<size_t>(messageIndex) < handlers.size() && handlers[messageIndex] != nullptr;
}

int ClassMessageTable::GetParameterType(int messageIndex) const
{
    bool inRange = messageIndex >= 0 && static_cast<size_t>(messageIndex) < parameterTypes.size();
    return inRange ? parameterTypes[messageIndex] : 0;
}

void ClassMessageTable::HandleMessage(Object* receiver, int messageIndex, MessageData& data) const
{
    if (HasHandler(messageIndex))
        handlers[messageIndex](receiver, messageIndex, data);
    else if (generalHandler != nullptr)
        generalHandler(receiver, messageIndex, data);
}

bool ClassMessageTable::WillHandleMessage(Object* receiver, int messageIndex, int messageOptions) const
{
    if (HasHandler(messageIndex))
        return true;
    if (generalHandler == nullptr || canHandle == nullptr || (messageOptions & kMessageSendToScripts) == 0)
        return false;
    // No message data is passed in here, so the test gets a fresh MessageData and has to decide
    // from the receiver and the index.
    MessageData empty;
    return canHandle(receiver, messageIndex, empty);
}

// Indexes follow the sort order of the names, so they do not depend on the order in which static
// initialisers ran. With the built-in messages alone, ForceRecreateCollider gets 0, OnAnimatorIK 1
// and OnAnimatorMove 2. Adding a message can shift the others, so an index is no stable value to
// store.
void MessageHandler::Initialize()
{
    DeclarationsByName collected;
    CollectMessageIdentifiers(collected);

    m_Identifiers.clear();
    m_NameToIndex.clear();
    for (auto& entry : collected)
    {
        int index = static_cast<int>(m_Identifiers.size());
        m_NameToIndex.emplace(entry.first, index);
        m_Identifiers.push_back(*entry.second);
        m_Identifiers.back().messageID = index;
    }
    m_MessageCount = static_cast<int>(m_Identifiers.size());

    // Every declaration of a numbered name, kept out of the registry or not, shares its index.
    ForEachDeclaredMessageIdentifier(
        [](MessageIdentifier& declared, void* userData) {
            const std::map<std::string, int>& names = *static_cast<const std::map<std::string, int>*>(userData);
            auto found = names.find(declared.name);
            if (found != names.end())
                declared.messageID = found->second;
        },
        &m_NameToIndex);
}

void MessageHandler::BuildTables(std::vector<ClassMessageTable>& registrations)
{
    // One entry past the largest registered class ID, one entry when no class is registered.
    int largestClassID = 0;
    for (int classID = 0; classID < kClassIDSpace; ++classID)
    {
        if (GetClassInfo(classID) != nullptr)
            largestClassID = classID;
    }
    registrations.resize(static_cast<size_t>(largestClassID) + 1);

    // An ancestor may already be merged or still hold only its own handlers, depending on its ID.
    // Both give the same result, since whatever it merged came from the ancestors this walk
    // reaches next anyway.
    for (int classID = 0; classID <= largestClassID; ++classID)
    {
        if (GetClassInfo(classID) == nullptr)
            continue;
        // Nearest ancestor first, so the closest handler of a message wins. Object (0) has none.
        for (int ancestor = GetSuperClassID(classID); ancestor != 0; ancestor = GetSuperClassID(ancestor))
            registrations[classID].InheritFrom(registrations[ancestor]);
    }

    m_ClassTables = registrations;
    m_ClassCount = static_cast<int>(m_ClassTables.size());
    m_MessageCount = static_cast<int>(m_NameToIndex.size());
    // Both counts must be set before this line, which sizes the matrix from them. There is one row
    // per message and one column per class: with 100 classes, message 2 and class 5 meet at bit 2
    // * 100 + 5 = 205.
    m_SupportMatrix.assign(static_cast<size_t>(m_MessageCount) * m_ClassCount, false);

    for (int classID = 0; classID < m_ClassCount; ++classID)
    {
        const ClassMessageTable& table = m_ClassTables[classID];
        for (int messageIndex = 0; messageIndex < m_MessageCount; ++messageIndex)
        {
            const MessageIdentifier& message = m_Identifiers[messageIndex];
            bool supported = table.HasHandler(messageIndex) ||
                             (table.generalHandler != nullptr && (message.options & kMessageSendToScripts) != 0);
            if (!supported)
                continue;
            // Type 0, which is also the answer for a message that only the general handler serves,
            // is accepted for any message. A handler with a type other than the message's leaves
            // the bit false after the report, so delivery does not reach it unless the bit is set
            // later.
            int classType = table.GetParameterType(messageIndex);
            if (classType == 0 || classType == message.parameterType)
            {
                m_SupportMatrix[static_cast<size_t>(messageIndex) * m_ClassCount + classID] = true;
                continue;
            }
            std::string report = FormatToString(
                "The message: %s in the class with classID: %d uses a parameter type that is different from the "
                "message's parameter type: %d != %d.",
                message.name, classID, classType, message.parameterType);
            ReportError(report.c_str(), __LINE__);
        }
    }
    registrations.clear();
}

// Asks the class table, not the support matrix, so muting through SetMessageHandlerEnabled does
// not change this answer. The range check also covers -1, the index of an unnumbered message.
bool MessageHandler::WillHandleMessage(Object* receiver, int classID, int messageIndex) const
{
    const ClassMessageTable* table = GetClassTable(classID);
    if (table == nullptr || messageIndex < 0 || messageIndex >= m_MessageCount)
        return false;
    return table->WillHandleMessage(receiver, messageIndex, m_Identifiers[messageIndex].options);
}

// The support test checks both ranges as well, so the table index below is valid, and an
// unnumbered message, whose ID is -1, is answered with false.
bool MessageHandler::HandleMessage(Object* receiver, int classID, const MessageIdentifier& message,
                                   MessageData& data) const
{
    if (!HasMessageSupport(classID, message.messageID))
        return false;
    m_ClassTables[classID].HandleMessage(receiver, message.messageID, data);
    return true;
}

const ClassMessageTable* MessageHandler::GetClassTable(int classID) const
{
    return classID >= 0 && classID < m_ClassCount ? &m_ClassTables[classID] : nullptr;
}

const char* MessageHandler::GetMessageName(int messageIndex) const
{
    return messageIndex >= 0 && messageIndex < m_MessageCount ? m_Identifiers[messageIndex].name : "";
}

int MessageHandler::GetMessageParameterType(int messageIndex) const
{
    return messageIndex >= 0 && messageIndex < m_MessageCount ? m_Identifiers[messageIndex].parameterType : 0;
}

const MessageIdentifier* MessageHandler::GetMessageIdentifier(int messageIndex) const
{
    return messageIndex >= 0 && messageIndex < m_MessageCount ? &m_Identifiers[messageIndex] : nullptr;
}

int MessageHandler::GetMessageIndex(const char* name) const
{
    auto found = m_NameToIndex.find(name != nullptr ? name : "");
    return found != m_NameToIndex.end() ? found->second : -1;
}

// Starts afresh when a registry exists, losing its registrations and tables. The largest component
// ID is set before any registration, because RegistrationFor sizes the list with it.
void CreateMessageHandler()
{
    DestroyMessageHandler();
    gMessageHandler = new MessageHandler();
    gRegistrations = new std::vector<ClassMessageTable>();
    std::vector<int> components;
    FindAllDerivedClasses(kHeldClassIDComponent, components, false);
    gLargestComponentClassID = components.empty() ? 0 : components.back();
    gMessageHandler->Initialize();
}

// Needs a message numbered by Initialize; one declared after that still has -1 and is refused with
// an error. A second call for the same class and message replaces the first handler and its type.
void RegisterMessageCallback(int classID, const MessageIdentifier& message, MessageHandlerFunction handler,
                             int parameterType)
{
    if (message.messageID < 0)
    {
        ReportError((std::string("The message ") + message.name + " is not numbered and cannot be registered").c_str(),
                    __LINE__);
        return;
    }
    ClassMessageTable* table = RegistrationFor(classID);
    if (table == nullptr)
        return;
    size_t index = static_cast<size_t>(message.messageID);
    if (table->handlers.size() <= index)
    {
        table->handlers.resize(index + 1, nullptr);
        table->parameterTypes.resize(index + 1, 0);
    }
    table->handlers[index] = handler;
    table->parameterTypes[index] = parameterType;
}

void SetClassMessageFunctions(int classID, MessageHandlerFunction generalHandler, CanHandleMessageFunction canHandle)
{
    ClassMessageTable* table = RegistrationFor(classID);
    if (table == nullptr)
        return;
    table->generalHandler = generalHandler;
    table->canHandle = canHandle;
}

void BuildMessageHandlerTables()
{
    if (gMessageHandler == nullptr || gRegistrations == nullptr)
    {
        ReportError("The message registry does not exist; its tables cannot be built", __LINE__);
        return;
    }
    gMessageHandler->BuildTables(*gRegistrations);
}

// Valid only between CreateMessageHandler and DestroyMessageHandler, as it dereferences the
// pointer directly.
MessageHandler& GetMessageHandlerTable()
{
    return *gMessageHandler;
}

void SetMessageHandlerEnabled(int classID, int messageIndex, bool enabled)
{
    if (gMessageHandler != nullptr)
        gMessageHandler->SetMessageHandlerEnabled(classID, messageIndex, enabled);
}

// Clearing both pointers is what makes a later registration or build report an error and a second
// call here do nothing. The declared messages keep their indexes until the next Initialize.
void DestroyMessageHandler()
{
    delete gMessageHandler;
    gMessageHandler = nullptr;
    delete gRegistrations;
    gRegistrations = nullptr;
}
