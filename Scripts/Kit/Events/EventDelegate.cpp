/*
 * Runs callbacks kept in lists, where an entry either names a method on a behaviour or holds a
 * delegate as it is. Entries are resolved lazily: the first check or execution looks the method up
 * by name and binds it as a callback, or prepares parameters for a boxed call if it takes
 * arguments. Changing the target or the name discards that result, so the next use resolves again.
 * The list functions avoid duplicates when adding, and a run over a list copes with callbacks that
 * change the list or throw.
 */
#include "Scripts/Kit/Events/EventDelegate.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Kit/KitAssembly.h"

#include <string>

namespace Kiru
{
using VornaEngine::ScriptBehaviour;

namespace
{
constexpr const char* kAbsentListWarning = "Attempting to add a callback to a list that's null";
constexpr const char* kDelegateMarker = "[delegate]";
constexpr const char* kNoArguments = "<none>";

bool Alive(VornaEngine::Object* object)
{
    return VornaEngine::Object::IsAlive(object);
}

dorvan::ReflectionType* VoidType()
{
    return dorvan::GetReflectionType(dorvan::ClassOf<void>());
}

// Keeps what follows the last period: "Game.Menu.Opener" becomes "Opener". A name without a
// period, or with only a leading one, is returned whole.
std::string ShortTypeName(const dorvan::Class* klass)
{
    std::string name = klass->FullName();
    const size_t period = name.rfind('.');
    if (period != std::string::npos && period > 0)
        name = name.substr(period + 1);
    return name;
}

void LogError(const std::string& message, VornaEngine::Object* context)
{
    // The overload without a context is chosen here so that callers may pass null.
    if (context != nullptr)
        VornaEngine::Debug::LogLevel2(dorvan::NewStringUtf8(message), context);
    else
        VornaEngine::Debug::LogLevel2(dorvan::NewStringUtf8(message));
}

// The method of the name on the class or, when the class has none or several of that name, on the
// nearest base class that has exactly one; public or not.
const dorvan::Method* FindEntryMethod(const dorvan::Class* klass, const std::string& name)
{
    for (const dorvan::Class* current = klass; current != nullptr; current = current->parent)
    {
        const dorvan::Method* hit = nullptr;
        int hits = 0;
        // Static methods, generic definitions and methods without an invoker are not counted, so
        // they neither match nor make a name ambiguous. The pointer kept refers into the class's
        // own method list.
        for (const dorvan::Method& method : current->methods)
            if (method.name == name && !method.IsStatic() && !method.genericDefinition && method.invoker != nullptr)
            {
                hit = &method;
                ++hits;
            }
        if (hits == 1)
            return hit;
    }
    return nullptr;
}

std::string TypeList(const std::vector<std::string>& names)
{
    if (names.empty())
        return kNoArguments;
    std::string text;
    // The separator goes before every name but the first, giving text such as "Int32, String".
    for (size_t i = 0; i < names.size(); ++i)
        text += (i ? ", " : "") + names[i];
    return text;
}

int32_t EntryHash()
{
    // Computed once, on the first call, and then shared by all entries.
    static const int32_t hash = dorvan::StringHash(dorvan::NewStringUtf8("EventDelegate"));
    return hash;
}
}  // namespace

// EventDelegateParameter

EventDelegateParameter* EventDelegateParameter::New()
{
    EventDelegateParameter* parameter = dorvan::New<EventDelegateParameter>();
    // Gives the parameter its initial expected type; the two overloads below come through here for
    // the same reason.
    parameter->Ctor();
    return parameter;
}

EventDelegateParameter* EventDelegateParameter::New(VornaEngine::Object* source, dorvan::String* memberName)
{
    EventDelegateParameter* parameter = New();
    parameter->m_Source = source;
    parameter->m_MemberName = memberName;
    return parameter;
}

EventDelegateParameter* EventDelegateParameter::New(dorvan::Object* value)
{
    EventDelegateParameter* parameter = New();
    // A null value leaves the parameter without a fixed value, so GetValue falls back to the
    // source.
    parameter->m_FixedValue = value;
    return parameter;
}

void EventDelegateParameter::Ctor()
{
    // Void is a placeholder until EventDelegate::Resolve fills in the type of the method's
    // parameter.
    m_ExpectedType = VoidType();
}

// Tries the possible values in a fixed order: the fixed value, the named property, the named
// public field, the source object itself, and last null.
dorvan::Object* EventDelegateParameter::GetValue()
{
    if (m_FixedValue != nullptr)
        return m_FixedValue;
    if (!m_Resolved)
    {
        // Raised before the lookup, so a lookup that finds nothing is not repeated on each call.
        // While the flag stays up, a changed source or member name is not looked up again.
        m_Resolved = true;
        if (Alive(m_Source) && !dorvan::IsNullOrEmpty(m_MemberName))
        {
            const std::string name = dorvan::ToUtf8(m_MemberName);
            dorvan::Property property = dorvan::FindProperty(m_Source->GetClass(), name.c_str(), true);
            // A property without a getter stops the search here: no field of that name is tried,
            // and the source object itself is passed.
            if (property.getter != nullptr)
                m_PropertyGetter = property.getter;
            else if (!property)
            {
                const dorvan::Field* field = dorvan::FindField(m_Source->GetClass(), name.c_str());
                // Only public fields are accepted; a field of another access level is treated as
                // if it did not exist.
                if (field != nullptr && (field->flags & dorvan::kFieldAccessMask) == dorvan::kFieldPublic)
                    m_Field = field;
            }
        }
    }
    // Only the lookup is remembered. The property or field is read anew on each call, so the
    // argument follows its current value.
    if (m_PropertyGetter != nullptr)
        return dorvan::Invoke(m_PropertyGetter, m_Source, nullptr);
    if (m_Field != nullptr)
        return dorvan::GetFieldValue(m_Source, m_Field);
    if (Alive(m_Source))
        return m_Source;
    // Nothing to pass: an absent value, whatever the expected type.
    return nullptr;
}

// Serves the report of a failed call in Execute; void stands for a parameter with neither a fixed
// value nor a live source.
dorvan::ReflectionType* EventDelegateParameter::GetValueType()
{
    if (m_FixedValue != nullptr)
        return dorvan::GetReflectionType(m_FixedValue->GetClass());
    if (!Alive(m_Source))
        return VoidType();
    return dorvan::GetReflectionType(m_Source->GetClass());
}

// EventDelegate

EventDelegate* EventDelegate::New()
{
    return dorvan::New<EventDelegate>();
}

EventDelegate* EventDelegate::New(Callback* callback)
{
    EventDelegate* entry = New();
    entry->Set(callback);
    return entry;
}

EventDelegate* EventDelegate::New(ScriptBehaviour* target, dorvan::String* methodName)
{
    EventDelegate* entry = New();
    entry->Set(target, methodName);
    return entry;
}

// Keeps the bound callback and the direct pair in step; code that assigned m_BoundCallback by
// itself could leave the list run calling an old function.
void EventDelegate::SetBoundCallback(Callback* callback)
{
    m_BoundCallback = callback;
    // Only a callback with a function and no invocation list can be called directly. One with a
    // list has to go through Invoke to reach all its targets.
    const bool direct = callback != nullptr && callback->m_Function != nullptr && callback->m_InvocationList == nullptr;
    m_DirectEntry = direct ? callback->m_Function : nullptr;
    m_DirectTarget = direct ? callback->m_Target : nullptr;
}

// Keeps the method name but drops all that was derived from the old target, including the
// parameters. The argument buffer may stay, because Execute checks its length before using it.
void EventDelegate::SetTarget(ScriptBehaviour* target)
{
    m_Target = target;
    SetBoundCallback(nullptr);
    m_IsRawDelegate = false;
    m_IsResolved = false;
    m_Method = nullptr;
    m_Parameters = nullptr;
}

// The counterpart of SetTarget: the target stays, and the new name is looked up on the next use.
void EventDelegate::SetMethodName(dorvan::String* methodName)
{
    m_MethodName = methodName;
    m_Parameters = nullptr;
    SetBoundCallback(nullptr);
    m_IsRawDelegate = false;
    m_IsResolved = false;
    m_Method = nullptr;
}

dorvan::Array<EventDelegateParameter*>* EventDelegate::GetParameters()
{
    // Resolve has to come first, since it creates the array to fit the method's parameter count.
    // For a method without parameters the result is null.
    if (!m_IsResolved)
        Resolve();
    return m_Parameters;
}

bool EventDelegate::GetIsValid()
{
    if (!m_IsResolved)
        Resolve();
    if (m_IsRawDelegate && m_BoundCallback != nullptr)
        return true;
    // Checks only for a live target and a name. Whether the method exists shows elsewhere: Resolve
    // logs a missing one and Execute returns false.
    return Alive(m_Target) && !dorvan::IsNullOrEmpty(m_MethodName);
}

bool EventDelegate::GetIsEnabled()
{
    if (!m_IsResolved)
        Resolve();
    // A raw delegate has no behaviour to ask and counts as enabled. Execute does not consult this
    // method, so a caller that wants to skip disabled targets must ask first.
    if (m_IsRawDelegate && m_BoundCallback != nullptr)
        return true;
    if (!Alive(m_Target))
        return false;
    return m_Target->GetEnabled();
}

void EventDelegate::Set(Callback* callback)
{
    // Clearing comes before the check, so an invalid callback leaves an empty entry and not the
    // previous one.
    Clear();
    if (!IsValid(callback))
        return;
    m_Target = dorvan::As<ScriptBehaviour>(callback->m_Target);
    const dorvan::Method* method = dorvan::DelegateMethod(callback);
    // A live behaviour's method is kept by name and found again by it when the entry is resolved.
    if (Alive(m_Target) && method != nullptr)
        m_MethodName = dorvan::NewStringUtf8(method->name);
    else
    {
        // Without a live behaviour or a known method there is nothing to look up by name later, so
        // the callback itself is kept. The flag makes Resolve leave it untouched.
        m_IsRawDelegate = true;
        SetBoundCallback(callback);
    }
}

void EventDelegate::Set(ScriptBehaviour* target, dorvan::String* methodName)
{
    // Nothing is checked at this point; a wrong name is reported only when the entry is first
    // resolved.
    Clear();
    m_Target = target;
    m_MethodName = methodName;
}

// Returns the entry to the unresolved, empty state. m_RunOnce is not touched and keeps its value.
void EventDelegate::Clear()
{
    m_Target = nullptr;
    m_MethodName = nullptr;
    m_IsRawDelegate = false;
    SetBoundCallback(nullptr);
    m_Parameters = nullptr;
    m_IsResolved = false;
    m_Method = nullptr;
    m_ArgumentBuffer = nullptr;
}

void EventDelegate::Resolve()
{
    // Raised before any work, so a lookup that fails is logged once and not on every later call.
    m_IsResolved = true;
    if (m_IsRawDelegate)
        return;
    // A callback already bound to this target under this name is kept as it is.
    if (m_BoundCallback != nullptr && m_BoundCallback->m_Target == m_Target)
    {
        const dorvan::Method* bound = dorvan::DelegateMethod(m_BoundCallback);
        if (bound != nullptr && m_MethodName != nullptr && bound->name == dorvan::ToUtf8(m_MethodName))
            return;
    }
    if (!Alive(m_Target) || dorvan::IsNullOrEmpty(m_MethodName))
        return;
    const std::string name = dorvan::ToUtf8(m_MethodName);
    m_Method = FindEntryMethod(m_Target->GetClass(), name);
    // With neither a method nor a bound callback the entry has nothing to run, and Execute returns
    // false.
    if (m_Method == nullptr)
    {
        LogError("Could not find method '" + name + "' on " + m_Target->GetClass()->FullName(), m_Target);
        return;
    }
    if (m_Method->returnType == nullptr || m_Method->returnType->code != dorvan::kTypeVoid)
    {
        LogError(m_Target->GetClass()->FullName() + "." + name + " must have a 'void' return type.", m_Target);
        return;
    }
    const size_t count = m_Method->parameters.size();
    // A method without parameters becomes a bound callback, which needs no argument array and may
    // qualify for the direct call in the list run.
    if (count == 0)
    {
        SetBoundCallback(Callback::FromMethod(m_Target, m_Method));
        m_ArgumentBuffer = nullptr;
        m_Parameters = nullptr;
        return;
    }
    SetBoundCallback(nullptr);
    // An array of the right length is kept, so parameters that were set up or loaded beforehand
    // survive. Any other length is replaced: one stored parameter for a method that takes two
    // gives two fresh ones.
    if (m_Parameters == nullptr || m_Parameters->Length() != count)
    {
        m_Parameters = dorvan::NewArrayOf<Parameter*>(count);
        for (size_t i = 0; i < count; ++i)
            (*m_Parameters)[i] = Parameter::New();
    }
    // The expected types are renewed even for kept parameters. Empty slots are allowed here, and
    // Execute passes null for them.
    for (size_t i = 0; i < count; ++i)
        if (Parameter* parameter = (*m_Parameters)[i])
            parameter->m_ExpectedType = dorvan::GetReflectionType(m_Method->parameters[i]->klass);
}

bool EventDelegate::Execute()
{
    if (!m_IsResolved)
        Resolve();
    // A bound callback takes precedence; the boxed call further down is for methods that take
    // arguments.
    if (m_BoundCallback != nullptr)
    {
        m_BoundCallback->Invoke();
        return true;
    }
    if (m_Method == nullptr)
        return false;
    if (m_Parameters == nullptr || m_Parameters->Length() == 0)
    {
        dorvan::Invoke(m_Method, m_Target, nullptr);
        return true;
    }
    const size_t count = m_Parameters->Length();
    // The buffer is reused from call to call and allocated anew only when the parameter count
    // differs.
    if (m_ArgumentBuffer == nullptr || m_ArgumentBuffer->Length() != count)
        m_ArgumentBuffer = dorvan::NewArrayOf<dorvan::Object*>(count);
    for (size_t i = 0; i < count; ++i)
    {
        Parameter* parameter = (*m_Parameters)[i];
        (*m_ArgumentBuffer)[i] = parameter != nullptr ? parameter->GetValue() : nullptr;
    }
    // The arguments are released whatever happens, so that no value stays referenced.
    struct ReleaseArguments
    {
        dorvan::Array<dorvan::Object*>* buffer;
        // Runs on a normal return as well as when an exception leaves the function.
        ~ReleaseArguments()
        {
            for (dorvan::Object*& slot : *buffer)
                slot = nullptr;
        }
    } release{m_ArgumentBuffer};
    try
    {
        dorvan::InvokeBoxed(m_Method, m_Target, m_ArgumentBuffer->Data(), static_cast<int>(count));
    }
    catch (const dorvan::ManagedThrow& thrown)
    {
        dorvan::Exception* exception = thrown.Get();
        // Only an argument exception is reported here, since it points to values that do not fit
        // the parameters. Anything else goes on to the caller; the list run catches and logs it.
        if (!dorvan::IsInstanceOf(exception, dorvan::ArgumentException::StaticClass()))
            throw;
        std::vector<std::string> expected, received;
        for (const dorvan::Type* type : m_Method->parameters)
            expected.push_back(dorvan::TypeName(type));
        // Lists the types in parameter order, so that the two lines of the message can be compared
        // position by position.
        for (size_t i = 0; i < count; ++i)
        {
            Parameter* parameter = (*m_Parameters)[i];
            dorvan::ReflectionType* type = parameter != nullptr ? parameter->GetValueType() : VoidType();
            received.push_back(type->m_Class->FullName());
        }
        // The target is tested again because the call itself may have destroyed it; in that case
        // the bare method name has to do.
        const std::string call = Alive(m_Target) ? m_Target->GetClass()->FullName() + "." + m_Method->name : m_Method->name;
        LogError("Failed to call " + call + ": " + dorvan::ToUtf8(exception->GetMessage()) + "\n  Expected: " +
                     TypeList(expected) + "\n  Received: " + TypeList(received),
                 nullptr);
    }
    // True means that there was something to call, also when its arguments were refused and the
    // failure was logged.
    return true;
}

bool EventDelegate::Equals(dorvan::Object* other)
{
    // Null is equal to an entry that is not valid. This check may resolve the entry and so log a
    // missing method.
    if (other == nullptr)
        return !GetIsValid();
    if (Callback* callback = dorvan::As<Callback>(other))
    {
        // A separate callback object also matches if its target, method and function are the same
        // as those of the bound one.
        if (m_BoundCallback != nullptr && (callback == m_BoundCallback ||
                                           (callback->m_Target == m_BoundCallback->m_Target &&
                                            callback->m_Method == m_BoundCallback->m_Method &&
                                            callback->m_Function == m_BoundCallback->m_Function)))
            return true;
        // An entry that is not resolved yet has no bound callback, so the comparison falls back on
        // target and method name. This is how Add finds a duplicate that has never run.
        ScriptBehaviour* target = dorvan::As<ScriptBehaviour>(callback->m_Target);
        const dorvan::Method* method = dorvan::DelegateMethod(callback);
        return target != nullptr && VornaEngine::Object::OpEquality(target, m_Target) && method != nullptr &&
               m_MethodName != nullptr && method->name == dorvan::ToUtf8(m_MethodName);
    }
    // Two entries are compared by target and name alone; their parameters and m_RunOnce do not
    // count.
    if (EventDelegate* entry = dorvan::As<EventDelegate>(other))
        return VornaEngine::Object::OpEquality(entry->m_Target, m_Target) &&
               dorvan::StringEquals(entry->m_MethodName, m_MethodName);
    return false;
}

// The same value for each entry keeps the hash in line with Equals and unaffected by a change of
// target or name. The price is that entries in a hashed container all collide.
int32_t EventDelegate::GetHashCode()
{
    return EntryHash();
}

// Gives "Opener/Open" for a method on a live target, "Opener/[delegate]" when the name is missing,
// "[delegate]" for a raw delegate without a live target, and null otherwise.
dorvan::String* EventDelegate::ToString()
{
    if (Alive(m_Target))
    {
        const std::string type = ShortTypeName(m_Target->GetClass());
        if (!dorvan::IsNullOrEmpty(m_MethodName))
            return dorvan::NewStringUtf8(type + "/" + dorvan::ToUtf8(m_MethodName));
        return dorvan::NewStringUtf8(type + "/" + kDelegateMarker);
    }
    return m_IsRawDelegate ? dorvan::NewStringUtf8(kDelegateMarker) : nullptr;
}

namespace
{
// Where the run goes on after the entry at i has run (or failed): false when the run is over.
bool StepPast(dorvan::List<EventDelegate*>* list, int32_t& i, EventDelegate* entry)
{
    // The callback may have shortened the list, so the index is checked before the slot is read.
    if (i >= list->m_Size)
        return false;
    if (list->m_Items->Data()[i] != entry)
        return true;  // the callback changed the list: this position holds another entry now
    // Removing moves the following entry to position i, so the index advances only when the entry
    // stays. Likewise, if the first of two entries removes itself, the second is found at position
    // 0 and runs next.
    if (entry->m_RunOnce)
        list->RemoveAt(i);
    else
        ++i;
    return true;
}
}  // namespace

void EventDelegate::Execute(EntryList* list)
{
    if (list == nullptr)
        return;
    // Count and slots are read anew after every entry: callbacks may change the list.
    int32_t i = 0;
    // Declared outside the try block so that the code after the handler still knows which entry
    // failed.
    EventDelegate* entry = nullptr;
    // One try block spans the whole run. After an exception this loop enters it again and
    // continues with the entry that follows.
    for (;;)
    {
        try
        {
            while (i < list->m_Size)
            {
                entry = list->m_Items->Data()[i];
                // Empty slots are passed over and stay in the list.
                if (entry == nullptr)
                {
                    ++i;
                    continue;
                }
                // A direct entry is only kept for a callback that resolution would keep as it is.
                if (entry->m_DirectEntry != nullptr)
                    reinterpret_cast<Callback::Entry>(entry->m_DirectEntry)(entry->m_DirectTarget);
                else if (entry->m_IsResolved && entry->m_BoundCallback != nullptr)
                    entry->m_BoundCallback->Invoke();
                else
                    entry->Execute();
                if (!StepPast(list, i, entry))
                    return;
            }
            return;
        }
        catch (const dorvan::ManagedThrow& thrown)
        {
            dorvan::Exception* exception = thrown.Get();
            // When the exception wraps another one, the message of the inner one is logged, as
            // that names the actual cause.
            dorvan::Exception* shown = exception->GetInnerException() != nullptr ? exception->GetInnerException() : exception;
            LogError(dorvan::ToUtf8(shown->GetMessage()), nullptr);
        }
        // A failed entry is stepped past like a successful one: a run-once entry is removed, and
        // another is not called again in the same run unless it is met at a later position.
        if (!StepPast(list, i, entry))
            return;
    }
}

// One valid entry is enough. Asking an entry resolves it, so even this check can log a missing
// method.
bool EventDelegate::IsValid(EntryList* list)
{
    if (list == nullptr)
        return false;
    const int32_t count = list->Count();
    for (int32_t i = 0; i < count; ++i)
    {
        EventDelegate* entry = (*list)[i];
        if (entry != nullptr && entry->GetIsValid())
            return true;
    }
    return false;
}

// Replaces the whole content of the list. Unlike Add, it passes over an absent list without a
// warning and returns null.
EventDelegate* EventDelegate::Set(EntryList* list, Callback* callback)
{
    if (list == nullptr)
        return nullptr;
    EventDelegate* entry = New(callback);
    list->Clear();
    list->Add(entry);
    return entry;
}

void EventDelegate::Set(EntryList* list, EventDelegate* entry)
{
    if (list == nullptr)
        return;
    list->Clear();
    list->Add(entry);
}

EventDelegate* EventDelegate::Add(EntryList* list, Callback* callback, bool runOnce)
{
    if (list == nullptr)
    {
        VornaEngine::Debug::LogLevel1(dorvan::NewStringUtf8(kAbsentListWarning));
        return nullptr;
    }
    const int32_t count = list->Count();
    for (int32_t i = 0; i < count; ++i)
    {
        EventDelegate* existing = (*list)[i];
        // The entry already present is returned unchanged, so the runOnce argument has no effect
        // on it.
        if (existing != nullptr && existing->Equals(callback))
            return existing;
    }
    EventDelegate* entry = New(callback);
    entry->m_RunOnce = runOnce;
    list->Add(entry);
    return entry;
}

void EventDelegate::Add(EntryList* list, EventDelegate* entry)
{
    // The entry must not be null, because its flag is read before the list is looked at; the list
    // may be, and is then reported.
    Add(list, entry, dorvan::NullCheck(entry)->m_RunOnce);
}

void EventDelegate::Add(EntryList* list, EventDelegate* entry, bool runOnce)
{
    dorvan::NullCheck(entry);
    // Such an entry cannot be copied by target and name, so its bound callback is added through
    // the other overload, which makes its own list and duplicate checks.
    if (entry->m_IsRawDelegate || !Alive(entry->m_Target) || dorvan::IsNullOrEmpty(entry->m_MethodName))
    {
        Add(list, entry->m_BoundCallback, runOnce);
        return;
    }
    if (list == nullptr)
    {
        VornaEngine::Debug::LogLevel1(dorvan::NewStringUtf8(kAbsentListWarning));
        return;
    }
    const int32_t count = list->Count();
    for (int32_t i = 0; i < count; ++i)
    {
        EventDelegate* existing = (*list)[i];
        if (existing != nullptr && existing->Equals(entry))
            return;
    }
    // The list receives a copy that starts unresolved, so a later change of the caller's target,
    // name or run-once flag does not reach it.
    EventDelegate* copy = New(entry->m_Target, entry->m_MethodName);
    copy->m_RunOnce = runOnce;
    if (entry->m_Parameters != nullptr && entry->m_Parameters->Length() > 0)
    {
        const size_t length = entry->m_Parameters->Length();
        // The array is new but the parameter objects in it are shared: a value changed through one
        // entry is seen by the other as well.
        copy->m_Parameters = dorvan::NewArrayOf<Parameter*>(length);
        for (size_t i = 0; i < length; ++i)
            (*copy->m_Parameters)[i] = (*entry->m_Parameters)[i];
    }
    list->Add(copy);
}

// Removes the first match only. A null callback matches the first entry that is not valid, as
// Equals defines it. Calling this from a running callback is allowed for, since StepPast checks
// the position afterwards.
bool EventDelegate::Remove(EntryList* list, Callback* callback)
{
    if (list == nullptr)
        return false;
    const int32_t count = list->Count();
    for (int32_t i = 0; i < count; ++i)
    {
        EventDelegate* entry = (*list)[i];
        if (entry != nullptr && entry->Equals(callback))
        {
            list->RemoveAt(i);
            return true;
        }
    }
    return false;
}

// Matches by target and method name, so any entry naming the same method will do, not just the one
// that was added. This suits Add, which stores copies.
bool EventDelegate::Remove(EntryList* list, EventDelegate* other)
{
    if (list == nullptr)
        return false;
    const int32_t count = list->Count();
    for (int32_t i = 0; i < count; ++i)
    {
        EventDelegate* entry = (*list)[i];
        if (entry != nullptr && entry->Equals(other))
        {
            list->RemoveAt(i);
            return true;
        }
    }
    return false;
}

// Null when no method can be found behind the callback.
dorvan::String* EventDelegate::MethodNameOf(Callback* callback)
{
    const dorvan::Method* method = dorvan::DelegateMethod(callback);
    return method != nullptr ? dorvan::NewStringUtf8(method->name) : nullptr;
}

bool EventDelegate::IsValid(Callback* callback)
{
    // Either a method or a plain function is enough. Set relies on this to refuse callbacks that
    // have nothing to call.
    return callback != nullptr && (callback->m_Method != nullptr || callback->m_Function != nullptr);
}

DORVAN_DEFINE_CLASS(EventDelegateParameter, "EventDelegate", "Parameter", kKitAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeSerializable);
    c.Field("source", &EventDelegateParameter::m_Source);
    c.Field("memberName", &EventDelegateParameter::m_MemberName);
    // Not serialized, so a parameter restored from stored data has only its source and member name
    // to go by.
    c.Field("fixedValue", &EventDelegateParameter::m_FixedValue, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("expectedType", &EventDelegateParameter::m_ExpectedType, dorvan::kFieldPublic | dorvan::kFieldNotSerialized);
    // The lookup result is left out of stored data too, so the first GetValue on a restored
    // parameter searches by name again.
    c.Field("resolved", &EventDelegateParameter::m_Resolved, dorvan::kFieldPublic | dorvan::kFieldNotSerialized);
    c.Field("propertyInfo", &EventDelegateParameter::m_PropertyGetter, dorvan::kFieldPublic | dorvan::kFieldNotSerialized);
    c.Field("fieldInfo", &EventDelegateParameter::m_Field, dorvan::kFieldPublic | dorvan::kFieldNotSerialized);
    c.Constructor<&EventDelegateParameter::Ctor>();
    c.Method<&EventDelegateParameter::GetValue>("get_value");
    c.Method<&EventDelegateParameter::SetValue>("set_value");
    c.Method<&EventDelegateParameter::GetValueType>("get_valueType");
}

DORVAN_DEFINE_CLASS(EventDelegate, "", "EventDelegate", kKitAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeSerializable);
    // Target, name, parameters and the run-once flag are what an entry needs to be rebuilt by
    // Resolve.
    c.Field("target", &EventDelegate::m_Target, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("methodName", &EventDelegate::m_MethodName, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("parameters", &EventDelegate::m_Parameters, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("runOnce", &EventDelegate::m_RunOnce);
    // The remaining fields are working state and are not serialized. An entry that holds only a
    // raw delegate therefore does not survive being stored.
    c.Field("boundCallback", &EventDelegate::m_BoundCallback, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("isRawDelegate", &EventDelegate::m_IsRawDelegate, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("isResolved", &EventDelegate::m_IsResolved, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("method", &EventDelegate::m_Method, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("argumentBuffer", &EventDelegate::m_ArgumentBuffer, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("directEntry", &EventDelegate::m_DirectEntry, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("directTarget", &EventDelegate::m_DirectTarget, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Method<&EventDelegate::GetIsValid>("get_isValid");
    c.Method<&EventDelegate::GetIsEnabled>("get_isEnabled");
    // The cast picks the member function, because Execute is also the name of the static function
    // that runs a list.
    c.Method<static_cast<bool (EventDelegate::*)()>(&EventDelegate::Execute)>("Execute");
    c.Method<&EventDelegate::Equals>("Equals", dorvan::kMethodVirtual);
    c.Method<&EventDelegate::GetHashCode>("GetHashCode", dorvan::kMethodVirtual);
    c.Method<&EventDelegate::ToString>("ToString", dorvan::kMethodVirtual);
}
}  // namespace Kiru
