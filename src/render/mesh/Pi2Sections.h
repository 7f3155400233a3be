#pragma once
// The brace-delimited sections of the ".pi2" text formats, read token by
// token: a name word, the word "{", the contents and the word "}".

#include <cstdint>

// Reads the section's name (any word) into name (256 bytes) and then "{": 1,
// or 0 when a token is missing or the second is not "{".
int32_t pi2OpenSection(const char** cursor, char* name);
// With a name, reads a word that must equal it exactly, then "{": 1 or 0.
int32_t pi2ExpectSection(const char** cursor, const char* expected);
// Reads "}": 1, or 0 after reporting it with the owner's identifier (its
// first 32-bit field).
int32_t pi2CloseSection(const void* owner, const char** cursor);
