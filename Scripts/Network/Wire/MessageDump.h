#pragma once

// Diagnostics of the game's network code: the text form of message trees for the client's logs, a hex
// dump of buffer bytes, and file names under the engine's data path.

#include "Platform/Dorvan/Runtime.h"

namespace GameNet
{
class MessageNode;
class PackBuffer;

class MessageDump : public dorvan::Object
{
    DORVAN_CLASS(MessageDump)
public:
    // A table is "table" then, per child, "- key:" on its own line and the child one level deeper; any
    // other node is its value (or "null") on a line. Two blanks per level. A null node gives "".
    static dorvan::String* DumpTree(MessageNode* node, int32_t depth);

    // The bytes from the buffer's position to its high-water mark, 16 to a line, each as two upper-case
    // hex digits and a blank; advances the position to the high-water mark.
    static dorvan::String* FormatBytes(PackBuffer* buffer);
    // FormatBytes, logged once to the debug log.
    static void DumpBytes(PackBuffer* buffer);

    // The engine's data path, "/", and the name.
    static dorvan::String* DataPath(dorvan::String* name);
};
}  // namespace GameNet
