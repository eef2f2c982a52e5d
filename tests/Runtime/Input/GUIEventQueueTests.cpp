/*
 * Checks that the GUI event queue hands records back first in, first out and turns away
 * default-constructed ones, and that a copied event carries its own command name rather than
 * sharing the original's.
 */
#include "Runtime/Input/GUIEventQueue.h"

#include <gtest/gtest.h>

namespace
{
InputEvent EventOfType(int64_t type, int32_t button)
{
    InputEvent event;
    event.type = type;
    event.button = button;
    return event;
}

TEST(GUIEventQueueTest, KeepsArrivalOrderAndRefusesFreshRecords)
{
    GUIEventQueue queue;
    queue.QueueEvent(InputEvent());
    EXPECT_EQ(0u, queue.GetCount());
    queue.QueueEvent(EventOfType(InputEvent::kMouseDown, 0));
    queue.QueueEvent(EventOfType(InputEvent::kMouseDrag, 1));
    queue.QueueEvent(EventOfType(InputEvent::kMouseUp, 0));
    queue.RemoveEvent(1);
    // Two records are left after the drag at index 1 is gone, so index 7 is past the end and must
    // remove nothing; both pops below still succeed.
    queue.RemoveEvent(7);
    InputEvent event;
    ASSERT_TRUE(queue.PopEvent(event));
    EXPECT_EQ(InputEvent::kMouseDown, event.type);
    ASSERT_TRUE(queue.PopEvent(event));
    EXPECT_EQ(InputEvent::kMouseUp, event.type);
    EXPECT_FALSE(queue.PopEvent(event));
    EXPECT_EQ(InputEvent::kMouseUp, event.type);  // untouched when empty
}

TEST(GUIEventQueueTest, CopiesOwnTheirCommandNames)
{
    InputEvent named = EventOfType(InputEvent::kRepaint, 0);
    named.commandName = "Copy";
    InputEvent copy(named);
    named.commandName->assign("Paste");
    EXPECT_EQ("Copy", *copy.commandName);
    copy = InputEvent();
    EXPECT_FALSE(copy.commandName.has_value());
}
}
