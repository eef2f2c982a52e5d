#pragma once

// Clip events of legacy states: the cursor walk that decides which events one update passes, and the
// dispatch to the script behaviours of the playing component's game object, which the Animator shares
// through the clips' dispatch slot (gAnimationEventDispatch).

struct AnimationEvent;
class AnimationState;
namespace Vorna { class Component; }
using Vorna::Component;

// Calls the method named by the event on every script behaviour of the target's game object that has
// it, with no argument or one taken from the event; nothing when the game object is inactive.
void DispatchAnimationEvent(AnimationEvent& event, AnimationState* state, Component& target);

// Walks the state's clip events in one direction up to endTime, dispatching each. False when a called
// script took over the state's time or direction (its change then stands). The origins map a clip time
// to the state's time: origin state time + (t - origin clip time), mirrored: minus.
bool FireStateEvents(AnimationState& state, bool forward, Component& target, bool mirrored, float endTime,
                     float originClipTime, double originStateTime);
