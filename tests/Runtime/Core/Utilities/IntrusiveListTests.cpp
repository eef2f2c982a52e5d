/*
 * Exercises a linked list whose links live inside the listed objects, so a node is in one list at
 * a time and pushing it elsewhere moves it. The checks mostly compare the text from Walk, which
 * reads the list in both directions, so a broken backward link shows up as surely as a broken
 * forward one.
 */
#include "Runtime/Core/Utilities/IntrusiveList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
struct Crop
{
    explicit Crop(char name) : name(name) {}
    char name;
    // The node is given the address of the Crop that holds it, which is how a walk over nodes gets
    // back to the owner's name.
    IntrusiveListNode<Crop> node{this};
};

// The owners' names head to tail, then tail to head after a '|', walking with the list's own steps.
std::string Walk(const IntrusiveList<Crop>& list)
{
    std::string text;
    for (IntrusiveListNode<Crop>* node = list.Front(); node != nullptr; node = list.After(*node))
        text += node->GetOwner()->name;
    text += '|';
    for (IntrusiveListNode<Crop>* node = list.Back(); node != nullptr; node = list.Before(*node))
        text += node->GetOwner()->name;
    return text;
}

TEST(IntrusiveList, KeepsOrderAndRelinkingANodeMovesIt)
{
    IntrusiveList<Crop> field, barn;
    Crop a('a'), b('b'), c('c');
    EXPECT_TRUE(field.IsEmpty());
    EXPECT_EQ(field.Front(), nullptr);
    EXPECT_EQ(field.Back(), nullptr);
    EXPECT_FALSE(a.node.IsLinked());

    field.PushBack(b.node);
    field.PushBack(c.node);
    field.PushFront(a.node);
    EXPECT_EQ(Walk(field), "abc|cba");
    EXPECT_TRUE(b.node.IsLinked());

    field.PushBack(a.node);  // already in this list: moves to the tail
    EXPECT_EQ(Walk(field), "bca|acb");
    field.PushBack(a.node);  // already the tail, or the head: stays where it is
    field.PushFront(b.node);
    EXPECT_EQ(Walk(field), "bca|acb");
    barn.PushFront(c.node);  // in another list: leaves it first
    EXPECT_EQ(Walk(field), "ba|ab");
    EXPECT_EQ(Walk(barn), "c|c");

    b.node.Unlink();
    b.node.Unlink();  // a node in no list is left alone
    EXPECT_FALSE(b.node.IsLinked());
    EXPECT_EQ(Walk(field), "a|a");
}

TEST(IntrusiveList, DestroyingANodeOrAListUnlinksIt)
{
    Crop kept('k');
    auto list = std::make_unique<IntrusiveList<Crop>>();
    {
        // Destroyed at the end of this block while the list still exists, so its node has to take
        // itself out and leave only k.
        Crop gone('g');
        list->PushBack(gone.node);
        list->PushBack(kept.node);
    }
    EXPECT_EQ(Walk(*list), "k|k");
    list.reset();
    EXPECT_FALSE(kept.node.IsLinked()) << "the destroyed list left no link to itself behind";
}

TEST(IntrusiveList, AppendAllMovesEveryNodeInOrder)
{
    IntrusiveList<Crop> field, walk;
    Crop a('a'), b('b'), c('c'), d('d');
    field.PushBack(a.node);
    walk.PushBack(b.node);
    walk.PushBack(c.node);
    field.AppendAll(walk);
    field.AppendAll(walk);  // empty now: nothing changes
    // Appending a list to itself must change nothing, neither losing nodes nor tying them into a
    // loop.
    field.AppendAll(field);
    EXPECT_EQ(Walk(field), "abc|cba");
    EXPECT_TRUE(walk.IsEmpty());
    // The emptied source list stays usable.
    walk.PushBack(d.node);
    EXPECT_EQ(Walk(walk), "d|d");
    walk.Clear();
    EXPECT_TRUE(walk.IsEmpty());
    EXPECT_FALSE(d.node.IsLinked());
}

TEST(IntrusiveList, ForEachVisitsEveryOwnerWhileTheVisitedOneLeavesOrMoves)
{
    IntrusiveList<Crop> field, barn;
    Crop a('a'), b('b'), c('c'), d('d');
    for (Crop* crop : {&a, &b, &c, &d})
        field.PushBack(crop->node);
    std::string visited;
    // The next node has to be known before the visitor runs: once c sits at the end of barn, a
    // step taken from it would end the walk there and miss d.
    field.ForEach([&](Crop& crop) {
        visited += crop.name;
        if (crop.name == 'a')
            crop.node.Unlink();
        else if (crop.name == 'c')
            barn.PushBack(crop.node);
    });
    EXPECT_EQ(visited, "abcd");
    EXPECT_EQ(Walk(field), "bd|db");
    EXPECT_EQ(Walk(barn), "c|c");
}
} // namespace
