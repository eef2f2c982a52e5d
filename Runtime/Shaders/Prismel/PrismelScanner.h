#pragma once

// The Prismel scanner, generated from PrismelScanner.l. It scans one text held in memory; its state
// (buffer, start condition, line number, token value) is global, so one text is scanned at a time, by
// the parse entry (PrismelParse.h). Token codes and the token value are the grammar's
// (PrismelGrammar.h): 0 ends the text, a punctuation character is its own code.

#include <cstddef>

// Starts scanning a copy of length bytes of text (any bytes, no terminator needed): the line number
// becomes 1 and the start condition the initial one. False, with "Parse error: memory exhausted"
// reported to the parse's error list, when the text is too long for the scanner's sizes. A failed
// allocation of the scanner's buffers ends the process with status 2.
bool prismel_scan_bytes(const char* text, size_t length);
// The next token; its value is left in prismel_lval. After the end of the text, and after a scanner
// error (reported through prismel_error), 0.
int prismel_lex();
// The next raw character past the current token, 0 at the end of the text; the scanner's actions read
// block comments and directives with it.
int prismel_input();
// Frees the buffer that prismel_scan_bytes made.
void prismel_delete_current_buffer();

// The line of the text being scanned, from 1; every parse message carries it.
extern int gPrismelLineNumber;
