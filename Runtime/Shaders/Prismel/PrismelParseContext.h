#pragma once

// What the scanner and the grammar share while one text is parsed. The parse entry
// (Prismel::ParseShader) sets it up and clears it; nothing here is reentrant.

#include "Runtime/Shaders/Prismel/PrismelParseTree.h"

#include <cstddef>
#include <vector>

class ShaderErrors;
class StackAllocator;

namespace Prismel
{
struct ParseContext
{
    ParserShader* output = nullptr;
    ShaderErrors* errors = nullptr;
    int rendererKind = 0;
    // Token texts live here from the scanner until the grammar action that uses them.
    StackAllocator* tempStrings = nullptr;
    // The render state of each open scope; the back is the current state.
    std::vector<ParserState*> states;
    // The programs of the pass being parsed, by program kind (kind 0 is never filled).
    SubProgramList* programs[kProgramKindCount] = {};
    // Set while a SubProgram written for another platform is read and dropped.
    bool skipSubProgram = false;
    // Set when the scanner has ended the token stream after an error; it then returns only 0.
    bool scannerStopped = false;
};

extern ParseContext gParse;

// Copies a token text into the parse's temporary strings; FreeTokenText gives it back.
char* CopyTokenText(const char* text, size_t length);
void FreeTokenText(char* text);

// Adds an error or a warning at the scanner's current line to the parse's error list.
void AddParseMessage(const std::string& message, bool warning);

ParserState& CurrentState();
// Pushes a copy of the current state, which becomes current; PopParserState frees the current one.
void PushParserState();
void PopParserState();
// Frees the programs left in the program slots.
void ClearProgramSlots();
}  // namespace Prismel

// The grammar's error function: adds "Parse error: <message>" at the current line.
int prismel_error(const char* message);
