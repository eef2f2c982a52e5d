/*
 * Sends messages by name to an object that carries a UIEventRelay and checks that the delegates
 * set on the relay are called with the right arguments. Listener objects supply the handlers, and
 * each handler appends a line to the shared Calls() log, so one comparison at the end covers both
 * the arguments and the order of the calls. The delegates have to be set before the first message
 * goes out. A separate test checks the starting values of a UISnapshot and the tag its object has
 * after a frame.
 */
#include "tests/Scripts/Kit/KitTestScene.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Kit/Events/UIEventRelay.h"

namespace kittest
{
namespace
{
using Kiru::UIEventRelay;

// Handlers the relay calls; what they heard goes to Calls().
class Listener : public dorvan::Object
{
    DORVAN_CLASS(Listener)
public:
    dorvan::String* m_Name;
    void Clicked(VornaEngine::GameObject* source) { Calls().push_back(dorvan::ToUtf8(m_Name) + " " + dorvan::ToUtf8(source->GetName())); }
    void Pressed(VornaEngine::GameObject*, bool pressed) { Calls().push_back(pressed ? "press" : "release"); }
    // The cast cuts off any fraction, so a delta of 3.0 is logged as "scroll 3".
    void Scrolled(VornaEngine::GameObject*, float delta) { Calls().push_back("scroll " + std::to_string(int(delta))); }
    void Dragged(VornaEngine::GameObject*, VornaEngine::Vector2 delta) { Calls().push_back("drag " + std::to_string(int(delta.x))); }
    void Over(VornaEngine::GameObject* source) { Calls().push_back("over " + dorvan::ToUtf8(source->GetName())); }
    void Dropped(VornaEngine::GameObject*, VornaEngine::GameObject* dropped)
    {
        Calls().push_back("drop " + dorvan::ToUtf8(dropped->GetName()));
    }
    void Key(VornaEngine::GameObject*, VornaEngine::KeyCode key) { Calls().push_back("key " + std::to_string(key)); }
};

DORVAN_DEFINE_CLASS(Listener, "KitTest", "Listener", "KitTest", dorvan::Object)
{
    // Only the field is registered by name; the handlers are bound through member pointers and
    // need no entry here.
    c.Field("m_Name", &Listener::m_Name);
}

Listener* NewListener(const char* name)
{
    Listener* listener = dorvan::New<Listener>();
    listener->m_Name = dorvan::NewStringUtf8(name);
    return listener;
}

class EventRelayTest : public KitSceneTest
{
protected:
    // The options let a message pass quietly when nothing receives it, so a lost message shows up
    // only as a gap in the log.
    void Send(VornaEngine::GameObject* target, const char* message, dorvan::Object* argument = nullptr)
    {
        target->SendMessage(dorvan::NewStringUtf8(message), argument, VornaEngine::SendMessageOptions::DontRequireReceiver);
    }
};

TEST_F(EventRelayTest, NotificationsByNameReachTheDelegatesInOrder)
{
    auto* button = Make("button");
    UIEventRelay* relay = UIEventRelay::Get(button);
    EXPECT_EQ(UIEventRelay::Get(button), relay);
    EXPECT_EQ(button->GetComponents<UIEventRelay>()->Length(), 1u);

    // Both handlers hang on one delegate and must run in the order they were combined: "first
    // button", then "second button".
    relay->onClick = dorvan::Combine(UIEventRelay::GameObjectHandler::Bind<&Listener::Clicked>(NewListener("first")),
                                     UIEventRelay::GameObjectHandler::Bind<&Listener::Clicked>(NewListener("second")));
    relay->onPress = UIEventRelay::BoolHandler::Bind<&Listener::Pressed>(NewListener("p"));
    relay->onScroll = UIEventRelay::FloatHandler::Bind<&Listener::Scrolled>(NewListener("s"));
    relay->onDrag = UIEventRelay::VectorHandler::Bind<&Listener::Dragged>(NewListener("d"));
    relay->onDragOver = UIEventRelay::GameObjectHandler::Bind<&Listener::Over>(NewListener("o"));
    relay->onDrop = UIEventRelay::ObjectHandler::Bind<&Listener::Dropped>(NewListener("x"));
    relay->onKey = UIEventRelay::KeyHandler::Bind<&Listener::Key>(NewListener("k"));

    auto* dragged = Make("dragged");
    Send(button, "OnClicked");
    // SendMessage takes an object, so plain values travel boxed; the dragged game object further
    // down is passed as it is.
    Send(button, "OnPressChange", dorvan::BoxValue(true));
    Send(button, "OnPressChange", dorvan::BoxValue(false));
    Send(button, "OnScrolled", dorvan::BoxValue(3.0f));
    Send(button, "OnDragMove", dorvan::BoxValue(VornaEngine::Vector2(12.0f, 0.0f)));
    Send(button, "OnDragOver", dragged);
    Send(button, "OnDropped", dragged);
    // The key is boxed as a plain int32_t although the handler takes a KeyCode; it arrives as "key
    // 13".
    Send(button, "OnKeyPressed", dorvan::BoxValue(int32_t(13)));
    // Notifications without a delegate do nothing.
    Send(button, "OnHoverChange", dorvan::BoxValue(true));
    Send(button, "OnDoubleClicked");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"first button", "second button", "press", "release", "scroll 3", "drag 12",
                                                 "over button", "drop dragged", "key 13"}));
}

TEST_F(EventRelayTest, TheSnapshotPointTagsItsObject)
{
    auto* point = Make("point");
    auto* snapshot = Attach<Kiru::UISnapshot>(point);
    EXPECT_TRUE(snapshot->isOrthographic);
    EXPECT_EQ(snapshot->fieldOfView, 35);
    EXPECT_FLOAT_EQ(snapshot->nearClip, -100.0f);
    // The tag is read only after a frame has run.
    RunFrame();
    EXPECT_EQ(dorvan::ToUtf8(snapshot->GetTag()), Kiru::UISnapshot::kSnapshotTag);
}
}  // namespace
}  // namespace kittest
