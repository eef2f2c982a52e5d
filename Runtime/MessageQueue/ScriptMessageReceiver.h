#pragma once

// How messages from native code reach scripts: the active game object of the name (or "/" path) gets
// the method called on each of its script behaviours that has it, with the message's value as its one
// argument. The player installs one into the shell's receiver slot.

#include "Runtime/MessageQueue/NativeMessageQueue.h"

class ScriptMessageReceiver : public NativeMessageReceiver
{
public:
    Result Receive(const NativeMessage& message) override;
};
