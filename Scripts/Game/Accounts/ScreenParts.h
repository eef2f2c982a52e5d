#pragma once

// What the account screens share: finding inputs, labels and tweens below a root, binding a click
// through the kit's event relay, reading an input's value as UTF-8, the whole-seconds countdown text,
// the remembered credentials and the popup message.

#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/Events/UIEventRelay.h"
#include "Scripts/Kit/KitForward.h"

#include <string>

namespace FarmGame
{
Kiru::UIInput* InputAt(VornaEngine::GameObject* parent, const char* path);
Kiru::UILabel* LabelAt(VornaEngine::GameObject* parent, const char* path);
// The input's value (initialised on first use) as UTF-8; a null input raises NullReferenceException.
std::string InputText(Kiru::UIInput* input);
void ClearInput(Kiru::UIInput* input);
void SetLabelText(Kiru::UILabel* label, const std::string& text);
// Resets the object's tween to its start and plays it forward; an object without one raises
// NullReferenceException.
void ReplayTween(VornaEngine::GameObject* object);
// Adds the handler to the object's click list (combined with what it holds).
void AddClick(VornaEngine::GameObject* button, Kiru::UIEventRelay::GameObjectHandler* handler);
// Replaces what the object's click list holds.
void SetClick(VornaEngine::GameObject* button, Kiru::UIEventRelay::GameObjectHandler* handler);
void ShowMessage(const char* text);
// Seconds as the countdowns show them: the nearest whole number, halves away from zero.
std::string WholeSeconds(float seconds);
// The text has at least the given number of UTF-16 units.
bool LongEnough(const std::string& utf8, int32_t units);
bool IsPhoneNumber(const std::string& text);

// Remembered account and password: in the credential store only. A value still found in the player
// preferences (from before the store existed) is moved into the store once and deleted there.
std::string RememberedCredential(const char* key);
void RememberCredential(const char* key, const std::string& value);
}  // namespace FarmGame
