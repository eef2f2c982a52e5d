/*
 * Combines and removes delegates as flat lists of single delegates, traces a delegate bound in C++
 * back to its registered method, and makes the generic delegate definitions on demand. Combining
 * and removing both flatten their operands, edit the copy and build a delegate from it, so the
 * operands are not modified. A bound entry is recorded with its owner and invoker, and resolved to
 * a method when DelegateMethod first asks for it. The entry table has its own mutex; the
 * definitions are kept under the registry mutex.
 */
#include "Platform/Dorvan/CoreLibrary/Delegate.h"

#include "Platform/Dorvan/RuntimeInternal.h"

#include <map>
#include <mutex>

namespace dorvan
{
DORVAN_DEFINE_CLASS(Delegate, "System", "Delegate", kCoreLibraryName, Object)
{
    c.Flags(kTypeAbstract | kTypeSerializable);
    c.Field("m_target", &Delegate::m_Target, kFieldPrivate);
    c.Field("method_ptr", &Delegate::m_Method, kFieldPrivate);
    c.Field("method_code", &Delegate::m_Function, kFieldPrivate);
    c.Field("delegates", &Delegate::m_InvocationList, kFieldPrivate);
    c.Method<&Delegate::GetTarget>("get_Target");
}

DORVAN_DEFINE_CLASS(MulticastDelegate, "System", "MulticastDelegate", kCoreLibraryName, Delegate)
{
    c.Flags(kTypeAbstract | kTypeSerializable);
}

namespace
{
// A single delegate becomes a list of one, so callers handle both forms alike. The list is a copy
// that they can edit without touching the delegate's own array.
GcVector<Delegate*> Flatten(Delegate* delegate)
{
    GcVector<Delegate*> list;
    if (delegate->m_InvocationList)
        list.assign(delegate->m_InvocationList->begin(), delegate->m_InvocationList->end());
    else
        list.push_back(delegate);
    return list;
}

// Separately made delegates match when class, target, method and function all agree, so a handler
// can be removed with a newly bound equal one.
bool SameSingle(const Delegate* a, const Delegate* b)
{
    return a == b || (a->GetClass() == b->GetClass() && a->m_Target == b->m_Target && a->m_Method == b->m_Method &&
                      a->m_Function == b->m_Function);
}

// No delegates give null and one gives that delegate itself, so an invocation list made here has
// at least two entries. DelegateOf::Invoke needs it not to be empty, as it reads entry count - 1.
Delegate* FromList(Class* klass, const GcVector<Delegate*>& list)
{
    if (list.empty())
        return nullptr;
    if (list.size() == 1)
        return list.front();
    Delegate* multicast = static_cast<Delegate*>(NewObject(klass));
    multicast->m_InvocationList = NewArrayOf<Delegate*>(list.size());
    std::copy(list.begin(), list.end(), multicast->m_InvocationList->begin());
    // What Target and Method answer for a multicast delegate: those of its last delegate.
    multicast->m_Target = list.back()->m_Target;
    multicast->m_Method = list.back()->m_Method;
    return multicast;
}
}  // namespace

namespace
{
struct BoundEntry
{
    Class* (*owner)();
    Invoker invoker;
    const Method* method;
    // Tells a search that found nothing from one not yet made, as method is null in both cases.
    bool looked;
};

std::mutex& BoundEntryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<void*, BoundEntry>& BoundEntries()
{
    static std::map<void*, BoundEntry> entries;
    return entries;
}
}  // namespace

namespace detail
{
void RecordBoundEntry(void* entry, Class* (*owner)(), Invoker invoker)
{
    std::lock_guard<std::mutex> lock(BoundEntryMutex());
    // emplace leaves an existing entry alone, so recording the same address again does not discard
    // a method already found.
    BoundEntries().emplace(entry, BoundEntry{owner, invoker, nullptr, false});
}
}  // namespace detail

const Method* DelegateMethod(const Delegate* delegate)
{
    if (!delegate || delegate->m_InvocationList)
        return nullptr;
    if (delegate->m_Method || !delegate->m_Function)
        return delegate->m_Method;
    Class* (*owner)() = nullptr;
    Invoker invoker = nullptr;
    {
        std::lock_guard<std::mutex> lock(BoundEntryMutex());
        auto it = BoundEntries().find(delegate->m_Function);
        // The Bind for static functions records nothing, so its delegates end here.
        if (it == BoundEntries().end())
            return nullptr;
        if (it->second.looked)
            return it->second.method;
        owner = it->second.owner;
        invoker = it->second.invoker;
    }
    // Describing the class may register further entries: done outside the lock.
    const Method* found = nullptr;
    // The search climbs from the owner through its parents, so a method registered by a base class
    // is found too.
    for (const Class* klass = owner(); klass && !found; klass = klass->parent)
        for (const Method& method : klass->methods)
            if (method.invoker == invoker)
            {
                found = &method;
                break;
            }
    std::lock_guard<std::mutex> lock(BoundEntryMutex());
    // The lock was released during the search, so the entry is fetched again. A null result is
    // stored as well, which spares later calls the search.
    BoundEntry& entry = BoundEntries()[delegate->m_Function];
    entry.method = found;
    entry.looked = true;
    return found;
}

Delegate* CombineDelegates(Delegate* a, Delegate* b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    if (a->GetClass() != b->GetClass())
        Raise<ArgumentException>("Delegates must be of the same type.");
    GcVector<Delegate*> list = Flatten(a);
    GcVector<Delegate*> tail = Flatten(b);
    list.insert(list.end(), tail.begin(), tail.end());
    return FromList(a->GetClass(), list);
}

Delegate* RemoveDelegates(Delegate* a, Delegate* b)
{
    if (!a || !b)
        return a;
    GcVector<Delegate*> list = Flatten(a);
    GcVector<Delegate*> removed = Flatten(b);
    if (removed.size() > list.size())
        return a;
    // Candidates run from the last possible position down to 0, so the last occurrence goes first:
    // [x, y, x] without [x] leaves [x, y]. The test comes before the decrement, so the unsigned
    // index does not wrap: sizes 5 and 2 try 3, 2, 1, 0.
    for (size_t start = list.size() - removed.size() + 1; start-- > 0;)
    {
        bool matches = true;
        for (size_t i = 0; i < removed.size() && matches; ++i)
            matches = SameSingle(list[start + i], removed[i]);
        if (matches)
        {
            list.erase(list.begin() + start, list.begin() + start + removed.size());
            return FromList(a->GetClass(), list);
        }
    }
    return a;
}

Class* DelegateDefinition(bool returnsValue, size_t parameterCount)
{
    static std::map<std::pair<bool, size_t>, Class*> definitions;
    Class* parent = MulticastDelegate::StaticClass();
    std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
    Class*& definition = definitions[{returnsValue, parameterCount}];
    if (!definition)
    {
        // Definitions live as long as the process, as every class.
        definition = new Class();
        // The result type counts as a generic argument: two parameters give arity 3 with a result
        // and 2 without.
        size_t arity = parameterCount + (returnsValue ? 1 : 0);
        definition->name = std::string(returnsValue ? "Func`" : "Action`") + std::to_string(arity);
        definition->nameSpace = "System";
        definition->parent = parent;
        definition->flags = kTypePublic | kTypeSealed | kTypeAbstract;
        definition->isGenericDefinition = true;
        definition->instanceSize = sizeof(Delegate);
        definition->valueSize = sizeof(void*);
        definition->hasReferences = true;
        definition->byvalType = Type{kTypeClass, false, definition};
        definition->byrefType = Type{kTypeClass, true, definition};
        // Stored after the fields above with release order, so a thread that reads the state with
        // acquire order sees them filled in.
        definition->state.store(Class::kDescribed, std::memory_order_release);
        AddClassToImage(definition, kCoreLibraryName);
    }
    return definition;
}
}  // namespace dorvan
