/*
 * Turns saved listener entries into callable delegates and runs them together with the listeners
 * added at run time. An event owns a group of saved entries and a call list; Invoke rebuilds the
 * persistent calls when the stale flag is set, then has the list run them followed by the runtime
 * calls. Building a call resolves the saved function name on the receiver's class by a
 * most-specific-match search, checks that a delegate can take the arguments, and wraps target,
 * method and any fixed value. CtorBase has to run before an event is used, because it makes the
 * call list. The last part describes the classes, fields and enums to the runtime.
 */
#include "Scripts/Engine/Events/SerializedEvent.h"

#include "Platform/Dorvan/Metadata.h"
#include "Scripts/Engine/Records/Attributes.h"

#include <algorithm>
#include <string>

namespace VornaEngine
{
namespace events_detail
{
namespace
{
// An enum is refused even if its type code is one of those listed, so Widens never lets an int32
// through to an enum parameter.
bool IsPrimitive(const dorvan::Class* klass)
{
    switch (klass->typeCode)
    {
        case dorvan::kTypeBoolean:
        case dorvan::kTypeChar:
        case dorvan::kTypeSByte:
        case dorvan::kTypeByte:
        case dorvan::kTypeInt16:
        case dorvan::kTypeUInt16:
        case dorvan::kTypeInt32:
        case dorvan::kTypeUInt32:
        case dorvan::kTypeInt64:
        case dorvan::kTypeUInt64:
        case dorvan::kTypeSingle:
        case dorvan::kTypeDouble:
        case dorvan::kTypeIntPtr:
        case dorvan::kTypeUIntPtr:
            return !klass->isEnum;
        default:
            return false;
    }
}

// The primitive widenings of the default binding: a value of `from` may be passed where `to` is declared.
bool Widens(const dorvan::Class* from, const dorvan::Class* to)
{
    // Both sides are tested because the lookup below compares type codes only, and an enum's code
    // alone would not tell it apart from a plain integer. A class is not listed as widening to
    // itself: Assignable has settled equality before it asks.
    if (!IsPrimitive(from) || !IsPrimitive(to))
        return false;
    const auto among = [&](std::initializer_list<uint32_t> codes) {
        return std::find(codes.begin(), codes.end(), static_cast<uint32_t>(to->typeCode)) != codes.end();
    };
    switch (from->typeCode)
    {
        case dorvan::kTypeChar:
            return among({dorvan::kTypeUInt16, dorvan::kTypeUInt32, dorvan::kTypeInt32, dorvan::kTypeUInt64,
                          dorvan::kTypeInt64, dorvan::kTypeSingle, dorvan::kTypeDouble});
        case dorvan::kTypeSByte:
            return among({dorvan::kTypeInt16, dorvan::kTypeInt32, dorvan::kTypeInt64, dorvan::kTypeSingle, dorvan::kTypeDouble});
        case dorvan::kTypeByte:
            return among({dorvan::kTypeChar, dorvan::kTypeUInt16, dorvan::kTypeInt16, dorvan::kTypeUInt32, dorvan::kTypeInt32,
                          dorvan::kTypeUInt64, dorvan::kTypeInt64, dorvan::kTypeSingle, dorvan::kTypeDouble});
        case dorvan::kTypeInt16:
            return among({dorvan::kTypeInt32, dorvan::kTypeInt64, dorvan::kTypeSingle, dorvan::kTypeDouble});
        case dorvan::kTypeUInt16:
            return among({dorvan::kTypeChar, dorvan::kTypeUInt32, dorvan::kTypeInt32, dorvan::kTypeUInt64,
                          dorvan::kTypeInt64, dorvan::kTypeSingle, dorvan::kTypeDouble});
        // The table is one-way: int32 goes to int64, single or double, while int64 goes only to
        // single or double and never back to int32.
        case dorvan::kTypeInt32:
            return among({dorvan::kTypeInt64, dorvan::kTypeSingle, dorvan::kTypeDouble});
        case dorvan::kTypeUInt32:
            return among({dorvan::kTypeUInt64, dorvan::kTypeInt64, dorvan::kTypeSingle, dorvan::kTypeDouble});
        case dorvan::kTypeInt64:
        case dorvan::kTypeUInt64:
            return among({dorvan::kTypeSingle, dorvan::kTypeDouble});
        case dorvan::kTypeSingle:
            return among({dorvan::kTypeDouble});
        // Boolean, double and the two native-sized integers widen to nothing.
        default:
            return false;
    }
}

// Whether a value of class `from` may be passed where `to` is declared: the class itself, a base class
// or interface, object or System.ValueType for a value (boxing), or a primitive widening.
bool Assignable(dorvan::Class* from, dorvan::Class* to)
{
    if (from == to)
        return true;
    // All value types are decided here. For int32 as the source, object is accepted by boxing and
    // double by widening, while an enum or any other unrelated value type is refused.
    if (from->valueType)
        return to == dorvan::ClassOf<dorvan::Object>() || to == dorvan::ClassOf<dorvan::ValueTypeTag>() ||
               Widens(from, to) || (!to->valueType && dorvan::IsSubclassOf(from, to));
    // A reference never fits a value-type parameter; otherwise the runtime's subclass test
    // decides.
    return !to->valueType && dorvan::IsSubclassOf(from, to);
}

// The binding rule of the method search: the requested class must be assignable to the parameter's (the
// primitiveness test then keeps out the boxing ones).
bool BindingAccepts(const dorvan::Type* parameter, dorvan::Class* requested)
{
    // By-reference parameters are refused outright, as the arguments are passed as plain values or
    // references. The null test comes before Assignable, which reads the parameter's class.
    return !parameter->byRef && parameter->klass != nullptr && Assignable(requested, parameter->klass);
}

// Names and return types are not compared; the caller has already filtered by name. By-reference
// counts as a difference, so an int32 parameter and a by-reference int32 parameter are two
// signatures.
bool SameParameters(const dorvan::Method& a, const dorvan::Method& b)
{
    if (a.parameters.size() != b.parameters.size())
        return false;
    for (size_t i = 0; i < a.parameters.size(); ++i)
        if (a.parameters[i]->klass != b.parameters[i]->klass || a.parameters[i]->byRef != b.parameters[i]->byRef)
            return false;
    return true;
}

// The candidate whose every parameter may be passed to the other's is the more specific one.
bool AtLeastAsSpecific(const dorvan::Method& a, const dorvan::Method& b)
{
    // Needs equal parameter counts and non-null classes, which the candidate filter below
    // guarantees. Between int32 and int64 parameters the int32 method wins: int32 is assignable to
    // int64 but not the reverse. Methods without parameters pass trivially.
    for (size_t i = 0; i < a.parameters.size(); ++i)
        if (!Assignable(a.parameters[i]->klass, b.parameters[i]->klass))
            return false;
    return true;
}

// The instance method of that name the default binding picks on the class for the requested parameter
// classes: the class's own methods and the non-private ones it inherits (a method with the same
// parameters as one nearer the class is hidden by it), the most specific of those that accept them. Where
// none of several is the most specific, the match is ambiguous and raises, as the binding does.
const dorvan::Method* BindInstanceMethod(const dorvan::Class* klass, const std::string& name,
                                         const std::vector<dorvan::Class*>& requested)
{
    std::vector<const dorvan::Method*> candidates;
    // Walks from the class up to its root, so a method already collected is at least as near to
    // the class as the one being looked at.
    for (const dorvan::Class* level = klass; level != nullptr; level = level->parent)
        for (const dorvan::Method& method : level->methods)
        {
            // The parameter count must match exactly, which also makes it valid to index
            // method.parameters by the requested classes below.
            if (method.IsStatic() || method.genericDefinition || method.name != name ||
                method.parameters.size() != requested.size())
                continue;
            // Private methods count only on the class the search started from. FindInstanceMethod
            // restarts the search at each base class, and that is how a base's private method is
            // still reached.
            if (level != klass && (method.flags & dorvan::kMethodPrivate) != 0)
                continue;
            bool binds = true;
            for (size_t i = 0; binds && i < requested.size(); ++i)
                binds = BindingAccepts(method.parameters[i], requested[i]);
            // Comparing with the collected methods is enough: one with the same parameters as this
            // method passes or fails BindingAccepts exactly as this one does.
            const bool hidden = std::any_of(candidates.begin(), candidates.end(),
                                            [&](const dorvan::Method* nearer) { return SameParameters(*nearer, method); });
            if (binds && !hidden)
                candidates.push_back(&method);
        }
    // Each candidate is also compared with itself, which holds because a class is assignable to
    // itself, so a lone candidate wins at once.
    for (const dorvan::Method* candidate : candidates)
        if (std::all_of(candidates.begin(), candidates.end(),
                        [&](const dorvan::Method* other) { return AtLeastAsSpecific(*candidate, *other); }))
            return candidate;
    // Reached when no candidate beats all others, for example two overloads taking unrelated
    // interfaces that the requested class both implements.
    if (!candidates.empty())
        dorvan::Raise<dorvan::AmbiguousMatchException>("Ambiguous match found.");
    return nullptr;
}
}  // namespace

// Stricter than BindingAccepts, since it allows neither widening nor boxing. An int32 request may
// bind to an int64 parameter in the method search, yet this test refuses the pair and
// CheckMethodFits then raises.
bool ParameterTakes(const dorvan::Type* parameter, dorvan::Class* argument)
{
    if (parameter->byRef || parameter->klass == nullptr)
        return false;
    if (parameter->klass == argument)
        return true;
    // Reference arguments are passed as they are, so a parameter of a base class takes them; a value
    // argument would need boxing, which a delegate call does not do.
    return !argument->valueType && !parameter->klass->valueType && dorvan::IsSubclassOf(argument, parameter->klass);
}

// Both callers run CheckTargetAndMethod first; the method is dereferenced here without a null
// test. A fitting method is an instance method with an invoker, returns void, takes as many
// parameters as there are arguments and is declared on a class the target is an instance of.
void CheckMethodFits(dorvan::Object* target, const dorvan::Method* method, std::initializer_list<dorvan::Class*> arguments)
{
    bool fits = !method->IsStatic() && method->invoker != nullptr &&
                method->returnType == dorvan::TypeOf<void>() && method->parameters.size() == arguments.size() &&
                dorvan::IsInstanceOf(target, method->declaringClass);
    size_t index = 0;
    for (dorvan::Class* argument : arguments)
    {
        // Stopping early keeps the index valid: when the counts differ, fits is already false and
        // the parameter list may be shorter than the argument list.
        if (!fits)
            break;
        fits = ParameterTakes(method->parameters[index++], argument);
    }
    if (!fits)
    {
        const std::string message = "Method " + dorvan::MethodSignature(method) + " cannot be bound to this listener's arguments.";
        dorvan::Raise<dorvan::ArgumentException>(message.c_str());
    }
}
}  // namespace events_detail

// ---------------------------------------------------------------------------------------------------
// Call list

void ListenerCallList::Ctor()
{
    // The other methods use these lists without a null test, so this has to run right after
    // allocation. The persistent list can be rebuilt from saved data, the runtime list cannot, and
    // the executing list is filled only during an invocation.
    m_PersistentCalls = dorvan::List<ListenerCallBase*>::New();
    m_RuntimeCalls = dorvan::List<ListenerCallBase*>::New();
    m_ExecutingCalls = dorvan::List<ListenerCallBase*>::New();
}

void ListenerCallList::AddPersistentCall(ListenerCallBase* call)
{
    m_PersistentCalls->Add(call);
}

// Duplicates are kept, so a call added twice runs twice. One added by a running listener is not in
// the snapshot being walked and waits for a later invocation.
void ListenerCallList::AddRuntimeCall(ListenerCallBase* call)
{
    m_RuntimeCalls->Add(call);
}

// Matches only calls whose target, method and function all agree, and leaves persistent calls
// alone.
void ListenerCallList::RemoveRuntimeCalls(dorvan::Object* target, const dorvan::Method* method, void* function)
{
    // Collected first, then every entry equal to a collected one goes.
    dorvan::List<ListenerCallBase*>* found = dorvan::List<ListenerCallBase*>::New();
    for (int32_t i = 0; i < m_RuntimeCalls->Count(); ++i)
    {
        ListenerCallBase* call = (*m_RuntimeCalls)[i];
        if (call != nullptr && call->Find(target, method, function))
            found->Add(call);
    }
    if (found->Count() == 0)
        return;
    // Goes backwards because RemoveAt moves the later entries down; a forward walk would skip the
    // one after each removal.
    for (int32_t i = m_RuntimeCalls->Count() - 1; i >= 0; --i)
    {
        ListenerCallBase* call = (*m_RuntimeCalls)[i];
        for (int32_t j = 0; j < found->Count(); ++j)
            if ((*found)[j] == call)
            {
                // The inner loop must end here, since index i no longer refers to the call just
                // removed.
                m_RuntimeCalls->RemoveAt(i);
                break;
            }
    }
}

void ListenerCallList::DropPersistentCalls()
{
    m_PersistentCalls->Clear();
}

// Runs a snapshot, persistent calls first and each group in the order it was added: persistent A
// and B with runtime C run as A, B, C. The source lists may change meanwhile; if A removes C, C
// still runs this time.
void ListenerCallList::Invoke(ListenerArgumentArray* arguments)
{
    for (int32_t i = 0; i < m_PersistentCalls->Count(); ++i)
        m_ExecutingCalls->Add((*m_PersistentCalls)[i]);
    for (int32_t i = 0; i < m_RuntimeCalls->Count(); ++i)
        m_ExecutingCalls->Add((*m_RuntimeCalls)[i]);
    // Cleared also when a listener's exception ends the walk, so the next invocation starts afresh.
    struct ClearOnExit
    {
        dorvan::List<ListenerCallBase*>* list;
        ~ClearOnExit() { list->Clear(); }
    } clear{m_ExecutingCalls};
    for (int32_t i = 0; i < m_ExecutingCalls->Count(); ++i)
    {
        ListenerCallBase* call = (*m_ExecutingCalls)[i];
        // A null entry raises instead of being skipped. An exception from here or from a listener
        // ends the walk, and the listeners after it do not run.
        dorvan::NullCheck(call)->Invoke(arguments);
    }
}

// ---------------------------------------------------------------------------------------------------
// Saved listeners

void PersistentListener::Ctor()
{
    // Makes the argument set that GetArguments insists on. The starting state lets CreateCall
    // build a call.
    m_ArgumentValues = ListenerArguments::New();
    m_State = ListenerCallState::EnabledInPlayer;
}

PersistentListener* PersistentListener::New()
{
    // Allocation and construction are separate steps here; the argument set exists only once Ctor
    // has run.
    auto* listener = dorvan::New<PersistentListener>();
    listener->Ctor();
    return listener;
}

// The constructor makes the set; saved data without one leaves none, which raises here.
ListenerArguments* PersistentListener::GetArguments()
{
    return dorvan::NullCheck(m_ArgumentValues);
}

// BuildCalls asks this only while building, so a receiver destroyed later keeps its call until the
// persistent calls are built again.
bool PersistentListener::IsComplete()
{
    return VornaEngine::Object::IsAlive(m_Receiver) && m_Function != nullptr && m_Function->Length() > 0;
}

const dorvan::Method* PersistentListener::ResolveMethod(SerializedEventBase* event)
{
    // Resolved for every mode although only FixedObject uses the result, so a missing argument set
    // raises whatever the mode is.
    dorvan::Class* parameterType = SerializedEventBase::ResolveObjectParameterType(GetArguments()->m_ObjectValueTypeName);
    return event->ResolveListenerMethod(m_Function, m_Receiver, m_ListenerMode, parameterType);
}

// A null result means that the entry makes no call, which BuildCalls passes over without an error.
ListenerCallBase* PersistentListener::CreateCall(SerializedEventBase* event)
{
    // Only Disabled is tested; Enabled and EnabledInPlayer lead to the same call here.
    if (m_State == ListenerCallState::Disabled || event == nullptr)
        return nullptr;
    const dorvan::Method* method = ResolveMethod(event);
    if (method == nullptr)
        return nullptr;
    ListenerArguments* arguments = GetArguments();
    // The call form of each mode has to agree with the parameter list ResolveListenerMethod
    // searched with: FixedInt looks for an int32 method and gets a call that passes an int32. If
    // the two drift apart, CheckMethodFits raises while the calls are built.
    switch (m_ListenerMode)
    {
        case ListenerMode::FromEvent:
            return event->CreateListenerCall(m_Receiver, method);
        case ListenerMode::NoArgument:
            return ListenerCall::New(m_Receiver, method);
        case ListenerMode::FixedObject:
            return CreateObjectArgumentCall(m_Receiver, method, arguments);
        case ListenerMode::FixedInt:
            return CachedArgumentCall<int32_t>::New(m_Receiver, method, arguments->m_IntValue);
        case ListenerMode::FixedFloat:
            return CachedArgumentCall<float>::New(m_Receiver, method, arguments->m_FloatValue);
        case ListenerMode::FixedString:
            return CachedArgumentCall<dorvan::String*>::New(m_Receiver, method, arguments->m_StringValue);
        case ListenerMode::FixedBool:
            return CachedArgumentCall<bool>::New(m_Receiver, method, StoredFlag(arguments->m_BoolValue));
    }
    return nullptr;
}

// Does the steps of CachedArgumentCall's New by hand, because the class to check against is known
// only from the saved type name and not from a C++ type.
ListenerCallBase* PersistentListener::CreateObjectArgumentCall(VornaEngine::Object* target, const dorvan::Method* method,
                                                               ListenerArguments* arguments)
{
    dorvan::Class* parameterType = SerializedEventBase::ResolveObjectParameterType(dorvan::NullCheck(arguments)->m_ObjectValueTypeName);
    VornaEngine::Object* value = arguments->m_ObjectValue;
    // A saved object the parameter cannot take is passed as null.
    if (VornaEngine::Object::IsAlive(value) && !dorvan::IsInstanceOf(value, parameterType))
        value = nullptr;
    // Every engine object class shares one call form: the value is already of the parameter's class.
    auto* call = dorvan::New<CachedArgumentCall<VornaEngine::Object*>>();
    call->m_FixedArguments = dorvan::NewArrayOf<dorvan::Object*>(1);
    // Must come before CheckMethodFits, which reads the method without testing it.
    call->ListenerCallBase::CheckTargetAndMethod(target, method);
    // Checks with the saved class. With the general engine object class, a method whose parameter
    // is a derived class would be refused, since a base object cannot be passed there.
    events_detail::CheckMethodFits(target, method, {parameterType});
    auto* action = dorvan::New<CachedArgumentCall<VornaEngine::Object*>::Action>();
    action->m_Target = target;
    action->m_Method = method;
    call->m_Delegate = action;
    // The value is taken when the call is built, so a later change to the saved argument shows
    // only after the next build.
    call->m_FixedArguments->Data()[0] = value;
    return call;
}

void PersistentListenerGroup::Ctor()
{
    m_Entries = dorvan::List<PersistentListener*>::New();
}

// Entries are added in saved order, which becomes their calling order. Null entries, incomplete
// ones and those for which no call is made are left out silently.
void PersistentListenerGroup::BuildCalls(ListenerCallList* calls, SerializedEventBase* event)
{
    if (m_Entries == nullptr)
        return;
    for (int32_t i = 0; i < m_Entries->Count(); ++i)
    {
        PersistentListener* listener = (*m_Entries)[i];
        if (listener == nullptr || !listener->IsComplete())
            continue;
        if (ListenerCallBase* call = listener->CreateCall(event))
            calls->AddPersistentCall(call);
    }
}

// ---------------------------------------------------------------------------------------------------
// Event base

namespace
{
// Joins full name and image name with a comma and a space, a form that ResolveObjectParameterType
// can split again. A class without an image gives its full name alone.
dorvan::String* AssemblyQualifiedName(dorvan::Class* klass)
{
    std::string name = klass->FullName();
    if (klass->image != nullptr)
        name += ", " + klass->image->name;
    return dorvan::NewStringUtf8(name);
}

// Strips spaces only, not tabs. For " A.B " first is 1 and last is 3, so three characters remain.
// Text of nothing but spaces becomes empty, which the type lookup treats as no assembly given.
std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// A null image name stands for the core library; it does not mean a search through every image.
dorvan::Class* FindRegisteredClass(const char* imageName, const std::string& nameSpace, const std::string& name)
{
    const dorvan::Image* image = imageName == nullptr ? dorvan::GetCoreLibraryImage() : dorvan::FindImage(imageName);
    return dorvan::FindClass(image, nameSpace.c_str(), name.c_str());
}
}  // namespace

void SerializedEventBase::CtorBase()
{
    // Starting stale makes the first invocation build the calls from whatever listeners are saved
    // by then.
    m_PersistentCallsStale = true;
    m_CallList = dorvan::New<ListenerCallList>();
    m_CallList->Ctor();
    m_SavedListeners = dorvan::New<PersistentListenerGroup>();
    m_SavedListeners->Ctor();
    m_EventTypeName = AssemblyQualifiedName(GetClass());
}

dorvan::String* SerializedEventBase::ToString()
{
    const std::string name = GetClass()->FullName();
    return dorvan::NewStringUtf8(name + " " + name);
}

// Loaded data may have replaced the saved listeners, so calls built earlier no longer count. No
// method is resolved here; that waits for the next invocation. The loaded type name is overwritten
// with the object's actual class.
void SerializedEventBase::OnAfterDeserialize()
{
    MarkPersistentCallsStale();
    m_EventTypeName = AssemblyQualifiedName(GetClass());
}

// Old calls go at once while the rebuild is put off until Invoke. Runtime listeners are
// unaffected.
void SerializedEventBase::MarkPersistentCallsStale()
{
    dorvan::NullCheck(m_CallList)->DropPersistentCalls();
    m_PersistentCallsStale = true;
}

void SerializedEventBase::RefreshPersistentCalls()
{
    if (!m_PersistentCallsStale)
        return;
    // Built afresh every time: a build that fails part-way leaves no calls behind and the event stale,
    // so the next invocation builds again and no listener is called twice.
    dorvan::NullCheck(m_CallList)->DropPersistentCalls();
    if (m_SavedListeners != nullptr)
    {
        try
        {
            m_SavedListeners->BuildCalls(m_CallList, this);
        }
        catch (const dorvan::ManagedThrow&)
        {
            // The exception goes on to the caller of Invoke, so the runtime listeners do not run
            // in that invocation either.
            m_CallList->DropPersistentCalls();
            throw;
        }
    }
    // Set only after a complete build, or when there is no group to build from; clearing it
    // earlier would make a failed build look finished.
    m_PersistentCallsStale = false;
}

void SerializedEventBase::AddRuntimeCall(ListenerCallBase* call)
{
    dorvan::NullCheck(m_CallList)->AddRuntimeCall(call);
}

void SerializedEventBase::RemoveRuntimeCalls(dorvan::Object* target, const dorvan::Method* method, void* function)
{
    dorvan::NullCheck(m_CallList)->RemoveRuntimeCalls(target, method, function);
}

void SerializedEventBase::Invoke(ListenerArgumentArray* arguments)
{
    // Has to come first: until the build is done, the call list lacks the saved listeners.
    RefreshPersistentCalls();
    m_CallList->Invoke(arguments);
}

// Turns the mode into the parameter classes to search for. FromEvent goes to FindListenerMethod
// instead, because the argument types of that mode are not among the values given here.
const dorvan::Method* SerializedEventBase::ResolveListenerMethod(dorvan::String* name, dorvan::Object* target,
                                                                 ListenerMode mode, dorvan::Class* parameterType)
{
    switch (mode)
    {
        case ListenerMode::FromEvent:
            return FindListenerMethod(name, target);
        case ListenerMode::NoArgument:
            return FindInstanceMethod(target, name, {});
        case ListenerMode::FixedObject:
            // Without a resolved type the search asks for a method that accepts any engine object.
            return FindInstanceMethod(target, name, {parameterType != nullptr ? parameterType : VornaEngine::Object::StaticClass()});
        case ListenerMode::FixedInt:
            return FindInstanceMethod(target, name, {dorvan::ClassOf<int32_t>()});
        case ListenerMode::FixedFloat:
            return FindInstanceMethod(target, name, {dorvan::ClassOf<float>()});
        case ListenerMode::FixedString:
            return FindInstanceMethod(target, name, {dorvan::ClassOf<dorvan::String>()});
        case ListenerMode::FixedBool:
            return FindInstanceMethod(target, name, {dorvan::ClassOf<bool>()});
    }
    // A saved mode number outside the enum, such as 7, finds no method, so the entry makes no
    // call.
    return nullptr;
}

const dorvan::Method* SerializedEventBase::FindInstanceMethod(dorvan::Object* target, dorvan::String* name,
                                                              const std::vector<dorvan::Class*>& parameters)
{
    if (target == nullptr || name == nullptr)
        return nullptr;
    const std::string wanted = dorvan::ToUtf8(name);
    const dorvan::Class* root = dorvan::ClassOf<dorvan::Object>();
    // Each round already covers inherited non-private methods; moving up adds the private ones of
    // base classes. Suppose an int32 is requested, the class has M(object) and its base a private
    // M(int32): the first round picks M(object), which the test below rejects, and the second
    // finds M(int32).
    for (const dorvan::Class* klass = target->GetClass(); klass != nullptr && klass != root; klass = klass->parent)
    {
        const dorvan::Method* method = events_detail::BindInstanceMethod(klass, wanted, parameters);
        if (method == nullptr)
            continue;
        // Keeps out methods the binding accepts only through a conversion between a primitive and a
        // non-primitive type (an object parameter for an int request).
        bool accepted = true;
        // A widening passes, as int32 and double are both primitive; so does a derived class
        // passed to its base, neither being primitive.
        for (size_t i = 0; accepted && i < parameters.size(); ++i)
            accepted = events_detail::IsPrimitive(method->parameters[i]->klass) == events_detail::IsPrimitive(parameters[i]);
        if (accepted)
            return method;
    }
    return nullptr;
}

// Never returns null. "Game.Item, Main, Extra" splits into namespace Game, name Item and assembly
// Main, and whatever follows the second comma is ignored.
dorvan::Class* SerializedEventBase::ResolveObjectParameterType(dorvan::String* typeName)
{
    dorvan::Class* engineObject = VornaEngine::Object::StaticClass();
    if (typeName == nullptr || typeName->Length() == 0)
        return engineObject;
    const std::string text = dorvan::ToUtf8(typeName);
    const size_t comma = text.find(',');
    const std::string fullName = Trimmed(text.substr(0, comma));
    std::string assembly;
    // Without a second comma the computed length is far larger than the rest of the text, and
    // substr then simply runs to the end.
    if (comma != std::string::npos)
        assembly = Trimmed(text.substr(comma + 1, text.find(',', comma + 1) - comma - 1));
    const size_t dot = fullName.rfind('.');
    const std::string nameSpace = dot == std::string::npos ? std::string() : fullName.substr(0, dot);
    const std::string name = dot == std::string::npos ? fullName : fullName.substr(dot + 1);
    dorvan::Class* found = nullptr;
    // A named assembly is the only one searched. Without a name the engine assembly comes first,
    // so its class wins over one of the same name in the core library.
    if (!assembly.empty())
        found = FindRegisteredClass(assembly.c_str(), nameSpace, name);
    else
    {
        found = FindRegisteredClass(kEngineAssemblyName, nameSpace, name);
        if (found == nullptr)
            found = FindRegisteredClass(nullptr, nameSpace, name);
    }
    // A name that finds nothing keeps the engine object class. So does a value type: the object call
    // carries a reference, which a method taking a value must never be handed.
    if (found == nullptr || found->valueType)
        return engineObject;
    return found;
}

// The quoted strings are the registered field names. Renaming a C++ member alone leaves them as
// they are, while changing a string changes the name under which the field is known.
DORVAN_DEFINE_CLASS(ListenerArguments, "VornaEngine", "ListenerArguments", kEngineAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeSerializable);
    c.Field("m_ObjectValue", &ListenerArguments::m_ObjectValue, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("objectArgument");
    c.Field("m_ObjectValueTypeName", &ListenerArguments::m_ObjectValueTypeName, dorvan::kFieldPrivate)
        .Attribute<SerializeField>()
        .FormerName("objectArgumentAssemblyTypeName");
    c.Field("m_IntValue", &ListenerArguments::m_IntValue, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("intArgument");
    c.Field("m_FloatValue", &ListenerArguments::m_FloatValue, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("floatArgument");
    c.Field("m_StringValue", &ListenerArguments::m_StringValue, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("stringArgument");
    c.Field("m_BoolValue", &ListenerArguments::m_BoolValue, dorvan::kFieldPrivate).Attribute<SerializeField>();
}

// None of these lists is marked SerializeField: they are working state, refilled from the saved
// entries or by AddRuntimeCall.
DORVAN_DEFINE_CLASS(ListenerCallList, "VornaEngine", "ListenerCallList", kEngineAssemblyName, dorvan::Object)
{
    c.Field("m_PersistentCalls", &ListenerCallList::m_PersistentCalls, dorvan::kFieldPrivate);
    c.Field("m_RuntimeCalls", &ListenerCallList::m_RuntimeCalls, dorvan::kFieldPrivate);
    c.Field("m_ExecutingCalls", &ListenerCallList::m_ExecutingCalls, dorvan::kFieldPrivate);
    c.Constructor<&ListenerCallList::Ctor>();
}

DORVAN_DEFINE_CLASS(PersistentListener, "VornaEngine", "PersistentListener", kEngineAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeSerializable);
    c.Field("m_Receiver", &PersistentListener::m_Receiver, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("instance");
    c.Field("m_Function", &PersistentListener::m_Function, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("methodName");
    c.Field("m_ListenerMode", &PersistentListener::m_ListenerMode, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("mode");
    c.Field("m_ArgumentValues", &PersistentListener::m_ArgumentValues, dorvan::kFieldPrivate)
        .Attribute<SerializeField>()
        .FormerName("arguments");
    c.Field("m_State", &PersistentListener::m_State, dorvan::kFieldPrivate)
        .Attribute<SerializeField>()
        .FormerName("m_Enabled")
        .FormerName("enabled");
    c.Constructor<&PersistentListener::Ctor>();
}

DORVAN_DEFINE_CLASS(PersistentListenerGroup, "VornaEngine", "PersistentListenerGroup", kEngineAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeSerializable);
    c.Field("m_Entries", &PersistentListenerGroup::m_Entries, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("m_Listeners");
    c.Constructor<&PersistentListenerGroup::Ctor>();
}

DORVAN_DEFINE_CLASS(SerializedEventBase, "VornaEngine", "SerializedEventBase", kEngineAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeAbstract | dorvan::kTypeSerializable);
    c.Implements<ISerializationCallbackReceiver>();
    // Neither the call list nor the stale flag is marked SerializeField, unlike the saved
    // listeners and the type name; OnAfterDeserialize brings the two back in step with loaded
    // data.
    c.Field("m_CallList", &SerializedEventBase::m_CallList, dorvan::kFieldPrivate);
    c.Field("m_SavedListeners", &SerializedEventBase::m_SavedListeners, dorvan::kFieldPrivate)
        .Attribute<SerializeField>()
        .FormerName("m_PersistentListeners");
    c.Field("m_EventTypeName", &SerializedEventBase::m_EventTypeName, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_PersistentCallsStale", &SerializedEventBase::m_PersistentCallsStale, dorvan::kFieldPrivate);
    c.Method<&SerializedEventBase::ToString>("ToString", dorvan::kMethodVirtual);
    c.Method<&SerializedEventBase::OnBeforeSerialize>("OnBeforeSerialize", dorvan::kMethodVirtual);
    c.Method<&SerializedEventBase::OnAfterDeserialize>("OnAfterDeserialize", dorvan::kMethodVirtual);
}

// Of the call classes only the argument-less one is listed. The templates with arguments are
// described through their own StaticClass for each set of types.
void RegisterEventClasses()
{
    dorvan::RegisterClasses({&ListenerArguments::StaticClass, &ListenerCallList::StaticClass,
                             &PersistentListener::StaticClass, &PersistentListenerGroup::StaticClass,
                             &SerializedEventBase::StaticClass, &ListenerCall::StaticClass, &SerializedEvent::StaticClass,
                             &dorvan::ClassTraits<ListenerMode>::StaticClass,
                             &dorvan::ClassTraits<ListenerCallState>::StaticClass});
}
}  // namespace VornaEngine

// m_ListenerMode is a serialized field, so these numbers have to stay stable. If 3 and 4 were
// swapped, an entry saved as FixedInt would look for a float method and pass the float value.
DORVAN_DEFINE_ENUM(VornaEngine::ListenerMode, "VornaEngine", "ListenerMode", VornaEngine::kEngineAssemblyName)
{
    c.Constant("FromEvent", 0, dorvan::kFieldPublic);
    c.Constant("NoArgument", 1, dorvan::kFieldPublic);
    c.Constant("FixedObject", 2, dorvan::kFieldPublic);
    c.Constant("FixedInt", 3, dorvan::kFieldPublic);
    c.Constant("FixedFloat", 4, dorvan::kFieldPublic);
    c.Constant("FixedString", 5, dorvan::kFieldPublic);
    c.Constant("FixedBool", 6, dorvan::kFieldPublic);
}

// Saved through m_State, so these numbers must stay stable too. Only 0 keeps CreateCall from
// making a call.
DORVAN_DEFINE_ENUM(VornaEngine::ListenerCallState, "VornaEngine", "ListenerCallState", VornaEngine::kEngineAssemblyName)
{
    c.Constant("Disabled", 0, dorvan::kFieldPublic);
    c.Constant("Enabled", 1, dorvan::kFieldPublic);
    c.Constant("EnabledInPlayer", 2, dorvan::kFieldPublic);
}
