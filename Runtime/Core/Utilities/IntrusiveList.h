#pragma once

// A doubly linked list whose elements embed their own node, so linking and unlinking allocate nothing
// and an element can leave its list in constant time without knowing which list that is.
//
// A node belongs to its owner (the object that embeds it) and is in at most one list at a time: linking
// a node that is already in a list first takes it out. A node leaves its list when it is destroyed, and a
// list unlinks what it still holds when it is destroyed, so neither can reach a freed element. Nothing
// here locks: a list shared between threads is guarded by its user.
//
// The list is circular around a head node that has no owner; Front/After walk it head to tail and
// Back/Before tail to head, each answering null past the end.

template<class T>
class IntrusiveList;

template<class T>
class IntrusiveListNode
{
public:
    explicit IntrusiveListNode(T* owner = nullptr) : m_Owner(owner) {}
    ~IntrusiveListNode() { Unlink(); }
    IntrusiveListNode(const IntrusiveListNode&) = delete;
    IntrusiveListNode& operator=(const IntrusiveListNode&) = delete;

    bool IsLinked() const { return m_Next != nullptr; }
    // Does nothing for a node in no list.
    void Unlink()
    {
        if (m_Next == nullptr)
            return;
        m_Previous->m_Next = m_Next;
        m_Next->m_Previous = m_Previous;
        m_Previous = nullptr;
        m_Next = nullptr;
    }
    T* GetOwner() const { return m_Owner; }

private:
    friend class IntrusiveList<T>;

    // Links an unlinked node between two neighbours.
    void LinkBetween(IntrusiveListNode* previous, IntrusiveListNode* next)
    {
        m_Previous = previous;
        m_Next = next;
        previous->m_Next = this;
        next->m_Previous = this;
    }

    IntrusiveListNode* m_Previous = nullptr;
    IntrusiveListNode* m_Next = nullptr;
    T* const m_Owner;
};

template<class T>
class IntrusiveList
{
public:
    using Node = IntrusiveListNode<T>;

    IntrusiveList()
    {
        m_Head.m_Previous = &m_Head;
        m_Head.m_Next = &m_Head;
    }
    ~IntrusiveList()
    {
        Clear();
        m_Head.m_Previous = nullptr;
        m_Head.m_Next = nullptr;
    }
    IntrusiveList(const IntrusiveList&) = delete;
    IntrusiveList& operator=(const IntrusiveList&) = delete;

    bool IsEmpty() const { return m_Head.m_Next == &m_Head; }
    Node* Front() const { return Answer(m_Head.m_Next); }
    Node* Back() const { return Answer(m_Head.m_Previous); }
    // The neighbours of a node of this list; null past either end.
    Node* After(const Node& node) const { return Answer(node.m_Next); }
    Node* Before(const Node& node) const { return Answer(node.m_Previous); }

    // Both take the node out of whatever list it is in first (the neighbours are read after that, as
    // the node may be the one at the end it goes to).
    void PushBack(Node& node)
    {
        node.Unlink();
        node.LinkBetween(m_Head.m_Previous, &m_Head);
    }
    void PushFront(Node& node)
    {
        node.Unlink();
        node.LinkBetween(&m_Head, m_Head.m_Next);
    }

    // Moves every node of the other list to the end of this one, in order.
    void AppendAll(IntrusiveList& other)
    {
        if (&other == this || other.IsEmpty())
            return;
        Node* first = other.m_Head.m_Next;
        Node* last = other.m_Head.m_Previous;
        other.m_Head.m_Next = &other.m_Head;
        other.m_Head.m_Previous = &other.m_Head;
        first->m_Previous = m_Head.m_Previous;
        last->m_Next = &m_Head;
        m_Head.m_Previous->m_Next = first;
        m_Head.m_Previous = last;
    }

    void Clear()
    {
        while (Node* node = Front())
            node->Unlink();
    }

    // Calls visit(owner) for every node, head to tail. The visit may take the visited node out of this
    // list or move it to another one; it must not remove the node after it.
    template<class Visit>
    void ForEach(Visit visit)
    {
        for (Node* node = Front(); node != nullptr;)
        {
            Node* next = After(*node);
            visit(*node->GetOwner());
            node = next;
        }
    }

private:
    Node* Answer(Node* node) const { return node == &m_Head ? nullptr : node; }

    Node m_Head;
};
