#pragma once
// The command line: one option table of 32 one-byte slots indexed by the
// letter AND 0x1F (so a letter and its capital are one option), a name word
// that starts a level directly, and the campaign entry the first frame enters.

#include "Tessaro3/Core/Options.h"

#include <cstdint>

constexpr int32_t COMMAND_LINE_NAME_SIZE = 256;

// The name words, appended one after the other (at most 255 characters).
extern char g_CommandLineName[COMMAND_LINE_NAME_SIZE];

void ParseCommandLine(const char* text);
