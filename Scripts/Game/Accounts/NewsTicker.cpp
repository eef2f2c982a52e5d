/*
 * Slides queued broadcasts across the screen, one at a time, by tweening a label from one side to
 * the other. AddMessage fills the queue, and Update runs the cycle: when idle it takes the front
 * text and begins the tween, the tween's end calls OnScrollFinished, which hides the ticker and
 * starts the pause, and the end of the pause drops the text and returns to idle. Start must have
 * found the label before Update meets a queued text.
 */
#include "Scripts/Game/Accounts/NewsTicker.h"

#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Game/Accounts/ScreenParts.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Kit/Events/EventDelegate.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/Tween/TweenPosition.h"

namespace FarmGame
{
using VornaEngine::GameObject;

NewsTicker* NewsTicker::Instance = nullptr;

void NewsTicker::Ctor()
{
    ScriptBehaviour::Ctor();
    queue = dorvan::List<dorvan::String*>::New();
}

void NewsTicker::Start()
{
    root = FindUnderUiRoot(Literals::kTickerRootPath);
    label = LabelAt(root, Literals::kTickerLabelPath);
    auto* tween = label->GetGameObject()->AddComponent<Kiru::TweenPosition>();
    // Idle until the first message begins it, so that its end cannot be taken for a scroll's.
    tween->SetEnabled(false);
    // The callback is given by name, so the text must match the name OnScrollFinished is
    // registered under below.
    tween->AddOnFinished(Kiru::EventDelegate::New(this, dorvan::NewStringUtf8("OnScrollFinished")));
}

// Queues the text count times: 3 scrolls it three times with a pause after each, while zero or a
// negative count adds nothing.
void NewsTicker::AddMessage(dorvan::String* text, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        queue->Add(text);
}

void NewsTicker::OnScrollFinished()
{
    finishedAt = VornaEngine::Time::GetRealtimeSinceStartup();
    // Only this callback leaves kScrolling; Update does nothing in that state.
    state = kPausing;
    dorvan::NullCheck(root)->SetActive(false);
}

void NewsTicker::Update()
{
    if (state == kIdle)
    {
        if (queue->Count() < 1)
            return;
        // The text is set before the width is read, because the path and duration below depend on
        // the new text's width.
        dorvan::NullCheck(label)->set_text(queue->Get(0));
        const int32_t width = label->GetWidth();
        const int32_t half = width / 2;
        GameObject* moving = label->GetGameObject();
        moving->GetTransform()->SetLocalPosition({static_cast<float>(half) + Literals::kTickerMargin, 0.0f, 0.0f});
        // With width 300 and margin m the label goes from 150 + m to -150 - m, a path of 300 + 2m.
        // Dividing by speed gives the duration, so long and short messages move at the same pace.
        Kiru::TweenPosition::Begin(moving, (static_cast<float>(width) + 2.0f * Literals::kTickerMargin) / speed,
                                   {-Literals::kTickerMargin - static_cast<float>(half), 0.0f, 0.0f});
        dorvan::NullCheck(root)->SetActive(true);
        state = kScrolling;
    }
    else if (state == kPausing)
    {
        if (VornaEngine::Time::GetRealtimeSinceStartup() - finishedAt >= pause)
        {
            // AddMessage appends at the end, so index 0 is still the message that has just
            // scrolled.
            if (queue->Count() > 0)
                queue->RemoveAt(0);
            state = kIdle;
        }
    }
}

DORVAN_DEFINE_CLASS(NewsTicker, "", "NewsTicker", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&NewsTicker::Ctor>();
    c.StaticField("Instance", &NewsTicker::Instance);
    c.Field("root", &NewsTicker::root);
    c.Field("label", &NewsTicker::label);
    c.Field("finishedAt", &NewsTicker::finishedAt);
    c.Field("pause", &NewsTicker::pause);
    c.Field("speed", &NewsTicker::speed);
    c.Field("queue", &NewsTicker::queue);
    c.Field("state", &NewsTicker::state);
    c.Method<&NewsTicker::Awake>("Awake");
    c.Method<&NewsTicker::Start>("Start");
    c.Method<&NewsTicker::Update>("Update");
    c.Method<&NewsTicker::AddMessage>("AddMessage");
    c.Method<&NewsTicker::OnScrollFinished>("OnScrollFinished");
}
}  // namespace FarmGame
