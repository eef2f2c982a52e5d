#pragma once

// The audio manager's lists of sources and listeners: intrusive, doubly linked, each element embedding
// its node. Inserting an element that is already in a list first takes it out; new elements go to the
// tail. Main thread only.

template<class T>
struct AudioListNode
{
    AudioListNode* previous = nullptr;
    AudioListNode* next = nullptr;
    T* owner = nullptr;
    void* list = nullptr;  // the list it is in, or null

    bool IsInList() const { return list != nullptr; }
};

template<class T>
class AudioList
{
public:
    AudioList() = default;
    AudioList(const AudioList&) = delete;
    AudioList& operator=(const AudioList&) = delete;
    ~AudioList()
    {
        while (m_Head != nullptr)
            Remove(*m_Head);
    }

    void PushBack(AudioListNode<T>& node)
    {
        Unlink(node);
        node.list = this;
        node.previous = m_Tail;
        node.next = nullptr;
        if (m_Tail != nullptr)
            m_Tail->next = &node;
        else
            m_Head = &node;
        m_Tail = &node;
    }
    void Remove(AudioListNode<T>& node)
    {
        if (node.list == this)
            Unlink(node);
    }
    T* Back() const { return m_Tail != nullptr ? m_Tail->owner : nullptr; }
    bool IsEmpty() const { return m_Head == nullptr; }

    // Visits every element in order; the visit may take the visited element out of this list (or move it
    // to another one).
    template<class Visit>
    void ForEach(Visit visit)
    {
        for (AudioListNode<T>* node = m_Head; node != nullptr;)
        {
            AudioListNode<T>* next = node->next;
            visit(*node->owner);
            node = next;
        }
    }

    static void Unlink(AudioListNode<T>& node)
    {
        AudioList* list = static_cast<AudioList*>(node.list);
        if (list == nullptr)
            return;
        if (node.previous != nullptr)
            node.previous->next = node.next;
        else
            list->m_Head = node.next;
        if (node.next != nullptr)
            node.next->previous = node.previous;
        else
            list->m_Tail = node.previous;
        node.previous = node.next = nullptr;
        node.list = nullptr;
    }

private:
    AudioListNode<T>* m_Head = nullptr;
    AudioListNode<T>* m_Tail = nullptr;
};
