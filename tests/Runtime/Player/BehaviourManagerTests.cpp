/*
 * Checks how the behaviour manager walks its Update list: the order of calls, what happens when
 * the list changes during the walk, and when behaviours join or leave it. Test behaviours write
 * their names to a shared log, and RunFrame clears the log, runs one Update and returns what was
 * written. An action given to a behaviour runs inside its own Update, so changes happen in the
 * middle of the walk. Behaviours are enabled directly through UpdateEnabledState, without a game
 * object.
 */
#include "Runtime/Player/Behaviour.h"
#include "tests/Runtime/Player/PlayerManagerTestSupport.h"

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace
{
std::vector<std::string>& CallLog()
{
    static std::vector<std::string> log;
    return log;
}

// A behaviour in the Update list with a name and an execution order; it logs its Update calls and runs
// the action it is given there.
class ScriptedBehaviour : public Behaviour
{
public:
    ScriptedBehaviour(std::string name, int order) : Behaviour(kMemBaseObject), name(std::move(name)), order(order) {}

    void Update() override
    {
        CallLog().push_back(name);
        if (onUpdate)
        {
            // The action may destroy this behaviour: nothing of it is touched afterwards.
            std::function<void()> action = std::move(onUpdate);
            // The callable now belongs to a local variable, so it stays alive while it runs even
            // if it destroys the behaviour that held it.
            action();
        }
    }

    std::string name;
    int order;
    std::function<void()> onUpdate;

protected:
    // The order is handed over on registration, so changing the field later has no effect until
    // the behaviour is added again.
    void AddToManager() override { GetBehaviourManager().AddBehaviour(m_Node, order); }
    void RemoveFromManager() override { GetBehaviourManager().RemoveBehaviour(m_Node); }

private:
    // The manager is given this node and not a copy, so a registered behaviour must stay at one
    // address.
    BehaviourListNode m_Node{this};
};

class BehaviourManagerTest : public PlayerManagerTest
{
public:
    void SetUp() override
    {
        PlayerManagerTest::SetUp();
        CallLog().clear();
    }
    void TearDown() override
    {
        // Destroying a registered behaviour removes it through the manager, so this has to happen
        // while the base fixture is still set up.
        behaviours.clear();
        PlayerManagerTest::TearDown();
    }

    // Made enabled and registered as on an active game object.
    ScriptedBehaviour& Add(const std::string& name, int order = 0)
    {
        auto behaviour = std::make_unique<ScriptedBehaviour>(name, order);
        behaviour->UpdateEnabledState(true);
        ScriptedBehaviour& result = *behaviour;
        // Adding a name that is already in use destroys the earlier behaviour of that name. Moving
        // the pointer leaves the object where it is, so the returned reference stays valid.
        behaviours[name] = std::move(behaviour);
        return result;
    }
    ScriptedBehaviour& Get(const std::string& name) { return *behaviours.at(name); }
    void Destroy(const std::string& name) { behaviours.erase(name); }

    std::vector<std::string> RunFrame()
    {
        CallLog().clear();
        GetBehaviourManager().Update();
        return CallLog();
    }

    std::map<std::string, std::unique_ptr<ScriptedBehaviour>> behaviours;
};

// A, B, C and D in order 0; in the first frame B changes the list during its own Update.
TEST_F(BehaviourManagerTest, ChangesDuringTheWalkNeitherSkipNorRepeatAnyone)
{
    using List = std::vector<std::string>;
    struct Case
    {
        const char* change;
        std::function<void(BehaviourManagerTest&)> action;
        List firstFrame;
        List secondFrame;
    };
    // A behaviour removed before its turn is not called. One added during the walk waits for the
    // next frame, whatever its order: Y with order 5 lies ahead of B and still does not run in the
    // first frame. Adding again counts as new, so D misses the first frame, and A, which had
    // already run, moves to the end for the second.
    const Case cases[] = {
        {"disables a later one", [](auto& t) { t.Get("C").UpdateEnabledState(false); },
         {"A", "B", "D"}, {"A", "B", "D"}},
        {"disables an earlier one", [](auto& t) { t.Get("A").UpdateEnabledState(false); },
         {"A", "B", "C", "D"}, {"B", "C", "D"}},
        {"disables itself", [](auto& t) { t.Get("B").UpdateEnabledState(false); },
         {"A", "B", "C", "D"}, {"A", "C", "D"}},
        {"destroys itself", [](auto& t) { t.Destroy("B"); }, {"A", "B", "C", "D"}, {"A", "C", "D"}},
        {"destroys a later one", [](auto& t) { t.Destroy("C"); }, {"A", "B", "D"}, {"A", "B", "D"}},
        {"destroys an earlier one", [](auto& t) { t.Destroy("A"); }, {"A", "B", "C", "D"}, {"B", "C", "D"}},
        {"enables a new one", [](auto& t) { t.Add("E"); }, {"A", "B", "C", "D"}, {"A", "B", "C", "D", "E"}},
        {"re-adds an earlier one",
         [](auto& t) { t.Get("A").UpdateEnabledState(false); t.Get("A").UpdateEnabledState(true); },
         {"A", "B", "C", "D"}, {"B", "C", "D", "A"}},
        {"re-adds a later one",
         [](auto& t) { t.Get("D").UpdateEnabledState(false); t.Get("D").UpdateEnabledState(true); },
         {"A", "B", "C"}, {"A", "B", "C", "D"}},
        {"adds lower and higher orders", [](auto& t) { t.Add("X", -1); t.Add("Y", 5); },
         {"A", "B", "C", "D"}, {"X", "A", "B", "C", "D", "Y"}},
        {"disables everyone",
         [](auto& t) { for (const char* name : {"A", "B", "C", "D"}) t.Get(name).UpdateEnabledState(false); },
         {"A", "B"}, {}},
    };
    for (const Case& c : cases)
    {
        // Emptied before the names are added again, so each case starts with A, B, C and D freshly
        // registered in that order.
        behaviours.clear();
        for (const char* name : {"A", "B", "C", "D"})
            Add(name);
        Get("B").onUpdate = [this, &c] { c.action(*this); };
        EXPECT_EQ(c.firstFrame, RunFrame()) << c.change;
        EXPECT_EQ(c.secondFrame, RunFrame()) << c.change;
    }
}

TEST_F(BehaviourManagerTest, LowerExecutionOrdersRunFirstAndEachOrderKeepsInsertionOrder)
{
    // Added with orders 100, 0, -1 and 0, they run as -1, 0, 0, 100, with the two of order 0 in
    // the order of adding.
    Add("late script", 100);
    Add("script one");
    Add("native", -1);
    Add("script two");
    const std::vector<std::string> expected = {"native", "script one", "script two", "late script"};
    EXPECT_EQ(expected, RunFrame());
    EXPECT_EQ(expected, RunFrame());
}

TEST_F(BehaviourManagerTest, RegistrationFollowsEnabledAndActive)
{
    ScriptedBehaviour& behaviour = Add("A");
    EXPECT_TRUE(behaviour.IsAddedToManager());
    // Disabled without a game object: unregistered, and enabling again needs an active game object.
    behaviour.SetEnabled(false);
    EXPECT_FALSE(behaviour.IsAddedToManager());
    behaviour.SetEnabled(true);
    EXPECT_FALSE(behaviour.IsAddedToManager());
    EXPECT_TRUE(RunFrame().empty());

    behaviour.UpdateEnabledState(true);
    // The second call must not register the behaviour twice; the frame below logs it once.
    behaviour.UpdateEnabledState(true);
    EXPECT_EQ(std::vector<std::string>{"A"}, RunFrame());
    behaviour.Deactivate(0);
    EXPECT_FALSE(behaviour.IsAddedToManager());
    EXPECT_TRUE(RunFrame().empty());
}

TEST_F(BehaviourManagerTest, AnExceptionEndsTheWalkAndUnregistersTheRest)
{
    for (const char* name : {"A", "B", "C", "D"})
        Add(name);
    Get("B").onUpdate = [] { throw std::runtime_error("boom"); };
    EXPECT_THROW(GetBehaviourManager().Update(), std::runtime_error);
    // B logs its name before its action throws, so it is in the log, while C and D are never
    // reached.
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), CallLog());
    // A and B are still registered after the exception, but C and D have left the list and stay
    // silent in the next frame.
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), RunFrame());
}

TEST_F(BehaviourManagerTest, EnabledIsStoredAsOneAlignedByte)
{
    ScriptedBehaviour& behaviour = Add("A");
    behaviour.SetEnabled(false);
    // The component's game-object reference (two ints), then the flag and its padding.
    const std::vector<uint8_t> expected = StoredBytes().Int(0).Int(0).Bool(false).Align().Get();
    // Only the reference and the flag are written; the name and order of the test class are not
    // part of the stored data.
    EXPECT_EQ(expected, WrittenBytes(behaviour));
}
}
