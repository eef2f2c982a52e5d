#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Player/ObjectUserList.h"
#include "tests/support/ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace
{
    // Objects, each with a user list and a listener of its own; "OnDidModifyMotion" sent to one is
    // recorded and, when asked, makes its listener leave the list it is in.
    class ObjectUserListTest : public ObjectModelTest
    {
    protected:
        void SetUp() override
        {
            ObjectModelTest::SetUp();
            RegisterStandInClasses();
            CreateMessageHandler();
            RegisterMessageCallback(StandInTexture2D::kClassID, kDidModifyMotion, &Receive, kMessageParameterNone);
            BuildMessageHandlerTables();
            Received().clear();
            Listeners().clear();
            UnlinkWhenTold() = false;
        }
        void TearDown() override
        {
            m_Sides.clear();
            Listeners().clear();
            DestroyMessageHandler();
            ObjectModelTest::TearDown();
        }

        struct Sides
        {
            explicit Sides(Object& owner) : list(owner), listener(owner) {}
            ObjectUserList list;
            ObjectUserListener listener;
        };

        Sides& New()
        {
            Object* owner = Produce<StandInTexture2D>();
            EXPECT_NE(owner, nullptr);
            m_Sides.push_back(std::make_unique<Sides>(*owner));
            Listeners()[owner] = &m_Sides.back()->listener;
            return *m_Sides.back();
        }

        static std::vector<Object*>& Received()
        {
            static std::vector<Object*> received;
            return received;
        }
        static std::map<Object*, ObjectUserListener*>& Listeners()
        {
            static std::map<Object*, ObjectUserListener*> listeners;
            return listeners;
        }
        static bool& UnlinkWhenTold()
        {
            static bool unlink = false;
            return unlink;
        }
        static void Receive(Object* receiver, int, MessageData&)
        {
            Received().push_back(receiver);
            if (UnlinkWhenTold())
                ObjectUserList::Unlink(*Listeners()[receiver]);
        }

        // Every entry of the list agrees with its other side.
        static void ExpectConsistent(const ObjectUserList& list, const std::vector<const Sides*>& everyone)
        {
            for (int p = 0; p < list.GetUserCount(); ++p)
            {
                Object& user = list.GetUser(p);
                bool found = false;
                for (const Sides* s : everyone)
                {
                    if (s->listener.GetList() == &list && s->listener.GetIndex() == p)
                        found = found || &s->listener.GetOwner() == &user;
                    for (int q = 0; q < s->list.GetUserCount(); ++q)
                        found = found || (&s->list.GetUser(q) == &list.GetOwner() && &s->list.GetOwner() == &user);
                }
                EXPECT_TRUE(found) << "entry " << p;
            }
        }

    private:
        std::vector<std::unique_ptr<Sides>> m_Sides;
    };

    TEST_F(ObjectUserListTest, ClearingOneSideOfMutualLinksEmptiesTheMirrors)
    {
        Sides& a = New();
        Sides& b = New();
        ObjectUserList::AddUser(a.list, b.list);
        ASSERT_EQ(a.list.GetUserCount(), 1);
        EXPECT_EQ(&b.list.GetUser(0), &a.list.GetOwner());
        a.list.Clear();
        EXPECT_EQ(a.list.GetUserCount(), 0);
        EXPECT_EQ(b.list.GetUserCount(), 0);
        ObjectUserList::AddUser(a.list, a.list);
        EXPECT_EQ(a.list.GetUserCount(), 0) << "a list is never its own user";
    }

    TEST_F(ObjectUserListTest, RemovingTheFirstOfThreeEntriesMovesTheLastIntoItsPlace)
    {
        // Removed through the departing side: a user list cleared, or a listener unlinked. Either way
        // the third entry moves to position 0 and its own side learns it.
        for (bool thirdIsListener : {false, true})
        {
            for (bool firstIsListener : {false, true})
            {
                SCOPED_TRACE(testing::Message() << "first listener " << firstIsListener << ", third listener "
                                                << thirdIsListener);
                Sides& owner = New();
                Sides& first = New();
                Sides& second = New();
                Sides& third = New();
                if (firstIsListener)
                    owner.list.AddListener(first.listener);
                else
                    ObjectUserList::AddUser(owner.list, first.list);
                ObjectUserList::AddUser(owner.list, second.list);
                if (thirdIsListener)
                    owner.list.AddListener(third.listener);
                else
                    ObjectUserList::AddUser(owner.list, third.list);

                if (firstIsListener)
                    ObjectUserList::Unlink(first.listener);
                else
                    first.list.Clear();
                ASSERT_EQ(owner.list.GetUserCount(), 2);
                EXPECT_EQ(&owner.list.GetUser(0), &third.list.GetOwner());
                EXPECT_EQ(&owner.list.GetUser(1), &second.list.GetOwner());
                if (thirdIsListener)
                {
                    EXPECT_EQ(third.listener.GetIndex(), 0);
                }
                ExpectConsistent(owner.list, {&first, &second, &third});

                // The moved entry's mirror is right: removing it through the third side empties
                // position 0 and leaves the second.
                if (thirdIsListener)
                    ObjectUserList::Unlink(third.listener);
                else
                    third.list.Clear();
                ASSERT_EQ(owner.list.GetUserCount(), 1);
                EXPECT_EQ(&owner.list.GetUser(0), &second.list.GetOwner());
                EXPECT_EQ(second.list.GetUserCount(), 1);
                owner.list.Clear();
                EXPECT_EQ(second.list.GetUserCount(), 0);
            }
        }
    }

    TEST_F(ObjectUserListTest, AListenerIsInOneListAtATime)
    {
        Sides& l = New();
        Sides& m = New();
        Sides& watcher = New();
        Sides& other = New();
        l.list.AddListener(other.listener);
        l.list.AddListener(watcher.listener);
        EXPECT_EQ(watcher.listener.GetList(), &l.list);
        EXPECT_EQ(watcher.listener.GetIndex(), 1);

        m.list.AddListener(watcher.listener);
        EXPECT_EQ(watcher.listener.GetList(), &m.list);
        EXPECT_EQ(watcher.listener.GetIndex(), 0);
        ASSERT_EQ(m.list.GetUserCount(), 1);
        EXPECT_EQ(&m.list.GetUser(0), &watcher.listener.GetOwner());
        ASSERT_EQ(l.list.GetUserCount(), 1);
        EXPECT_EQ(&l.list.GetUser(0), &other.listener.GetOwner());

        // Registering again with the same list keeps one entry.
        m.list.AddListener(watcher.listener);
        EXPECT_EQ(m.list.GetUserCount(), 1);
        EXPECT_EQ(watcher.listener.GetIndex(), 0);

        // A watched list that goes away resets its listeners; unlinking then does nothing.
        m.list.Clear();
        EXPECT_EQ(watcher.listener.GetList(), nullptr);
        EXPECT_EQ(watcher.listener.GetIndex(), -1);
        ObjectUserList::Unlink(watcher.listener);
        EXPECT_EQ(m.list.GetUserCount(), 0);
    }

    TEST_F(ObjectUserListTest, DestroyedSidesLeaveNoEntryBehind)
    {
        Sides& watched = New();
        Sides& kept = New();
        {
            ObjectUserListener gone(watched.list.GetOwner());
            watched.list.AddListener(gone);
            watched.list.AddListener(kept.listener);
        }
        ASSERT_EQ(watched.list.GetUserCount(), 1);
        EXPECT_EQ(kept.listener.GetIndex(), 0);
        {
            auto listenerOwner = std::make_unique<ObjectUserList>(kept.list.GetOwner());
            listenerOwner->AddListener(watched.listener);
            ObjectUserList::AddUser(*listenerOwner, kept.list);
        }
        EXPECT_EQ(watched.listener.GetList(), nullptr);
        EXPECT_EQ(kept.list.GetUserCount(), 0);
    }

    TEST_F(ObjectUserListTest, EveryUserHearsOnceEvenWhenEachLeavesDuringTheMessage)
    {
        for (bool unlink : {false, true})
        {
            SCOPED_TRACE(unlink);
            Sides& watched = New();
            Sides& mutual = New();
            std::vector<Sides*> listeners = {&New(), &New(), &New()};
            watched.list.Reserve(8);
            for (Sides* s : listeners)
                watched.list.AddListener(s->listener);
            ObjectUserList::AddUser(watched.list, mutual.list);
            Received().clear();
            UnlinkWhenTold() = unlink;
            watched.list.SendMessageToUsers(kDidModifyMotion);
            // Last entry first; the mutual user has no listener registered and stays.
            EXPECT_EQ(Received(), (std::vector<Object*>{&mutual.list.GetOwner(), &listeners[2]->listener.GetOwner(),
                                                        &listeners[1]->listener.GetOwner(),
                                                        &listeners[0]->listener.GetOwner()}));
            EXPECT_EQ(watched.list.GetUserCount(), unlink ? 1 : 4);
            for (Sides* s : listeners)
                EXPECT_EQ(s->listener.GetList(), unlink ? nullptr : &watched.list);
            ExpectConsistent(watched.list, {&mutual, listeners[0], listeners[1], listeners[2]});
        }
    }
}
