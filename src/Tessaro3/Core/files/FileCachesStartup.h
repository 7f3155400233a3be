#pragma once
// The start of the filing system as the program makes it: the mode comes from
// the command-line options (tools and tests start it with a mode of their own).

// Takes the mode from the command-line options ('a', 'c', 'd', 'e', 'l') and
// makes the data-file object.
void InitialiseFileCaches();
