#pragma once

// A pool that recycles short-lived managed objects (receiver lists, component lists, ancestor chains).
// It counts what it hands out but does not own it; items are never destroyed by the pool.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Scripts/UI/UIAssembly.h"

namespace VornaEngine::UI
{
// Logs the refusal of an item given back twice in a row.
void LogDoubleRelease();

struct InstancePoolTag
{
    static constexpr const char* kName = "InstancePool";
};

// T is the item's managed class; it must be default-constructible by the runtime.
template<class T>
class InstancePool : public dorvan::Object
{
public:
    using ItemAction = dorvan::DelegateOf<void(T*)>;

    static dorvan::Class* StaticClass()
    {
        static dorvan::Class klass;
        return dorvan::detail::Describe<InstancePool, dorvan::Object, dorvan::detail::kReferenceClass>(
            &klass, "VornaEngine.UI", "InstancePool`1", kUIAssemblyName);
    }
    static void DescribeClass(dorvan::ClassBuilder<InstancePool>& c)
    {
        c.GenericInstance(UIGenericDefinition<InstancePoolTag, 1>::StaticClass(), {dorvan::ClassOf<T>()});
        c.Field("m_Stack", &InstancePool::m_Stack, dorvan::kFieldPrivate);
        c.Field("m_ActionOnGet", &InstancePool::m_ActionOnGet, dorvan::kFieldPrivate);
        c.Field("m_ActionOnRelease", &InstancePool::m_ActionOnRelease, dorvan::kFieldPrivate);
        c.Field("m_CountAll", &InstancePool::m_CountAll, dorvan::kFieldPrivate);
    }

    dorvan::List<T*>* m_Stack;  // the free items, last in first out
    ItemAction* m_ActionOnGet;
    ItemAction* m_ActionOnRelease;
    int32_t m_CountAll;

    static InstancePool* New(ItemAction* onGet, ItemAction* onRelease)
    {
        auto* pool = dorvan::New<InstancePool>();
        pool->m_Stack = dorvan::List<T*>::New();
        pool->m_ActionOnGet = onGet;
        pool->m_ActionOnRelease = onRelease;
        return pool;
    }

    int32_t createdCount() const { return m_CountAll; }
    int32_t freeCount() const { return m_Stack->Count(); }
    int32_t inUseCount() const { return m_CountAll - freeCount(); }

    T* Get()
    {
        T* item;
        if (m_Stack->Count() == 0)
        {
            item = dorvan::New<T>();
            ++m_CountAll;
        }
        else
        {
            const int32_t last = m_Stack->Count() - 1;
            item = (*m_Stack)[last];
            m_Stack->RemoveAt(last);
        }
        if (m_ActionOnGet != nullptr)
            m_ActionOnGet->Invoke(item);
        return item;
    }

    // An item given back twice in a row would later be handed out twice: the second push is refused.
    void Release(T* item)
    {
        const int32_t count = m_Stack->Count();
        if (count > 0 && (*m_Stack)[count - 1] == item)
        {
            LogDoubleRelease();
            return;
        }
        if (m_ActionOnRelease != nullptr)
            m_ActionOnRelease->Invoke(item);
        m_Stack->Add(item);
    }
};

struct ListPoolTag
{
    static constexpr const char* kName = "ListPool";
};

// One shared pool of lists of T* per item class; lists come back empty.
template<class T>
class ListPool : public dorvan::Object
{
public:
    using Pool = InstancePool<dorvan::List<T*>>;

    static dorvan::Class* StaticClass()
    {
        static dorvan::Class klass;
        return dorvan::detail::Describe<ListPool, dorvan::Object, dorvan::detail::kReferenceClass>(
            &klass, "VornaEngine.UI", "ListPool`1", kUIAssemblyName);
    }
    static void DescribeClass(dorvan::ClassBuilder<ListPool>& c)
    {
        c.GenericInstance(UIGenericDefinition<ListPoolTag, 1>::StaticClass(), {dorvan::ClassOf<T>()});
        c.StaticField("s_ListPool", &s_ListPool, dorvan::kFieldPrivate);
    }

    static dorvan::List<T*>* Take() { return SharedPool()->Get(); }
    static void Give(dorvan::List<T*>* list) { SharedPool()->Release(list); }

    static Pool* SharedPool()
    {
        if (s_ListPool == nullptr)
        {
            StaticClass();  // registers the static with the collector before it holds anything
            s_ListPool = Pool::New(nullptr, Pool::ItemAction::template Bind<&ListPool::Empty>());
        }
        return s_ListPool;
    }

private:
    static void Empty(dorvan::List<T*>* list) { list->Clear(); }
    static inline Pool* s_ListPool = nullptr;
};
}  // namespace VornaEngine::UI
