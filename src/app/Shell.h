#pragma once
// The shell stage: between two stages the application passes through here,
// ending the running stage and entering what the campaign sequence names.

void ShellAdvance();
// Stores a level name the campaign does not know and marks the sequence as
// running a custom level.
void SetCustomLevelName(const char* name);
