#pragma once
// Files are replaced whole through a temporary beside them, named after the
// writing process: "<file>.tmp.<process id>". A write killed before its
// rename leaves that temporary; whoever next writes there removes the ones
// whose process no longer runs.

#include <cstddef>

// This process's temporary for path; 0 when it does not fit in out.
int FsTemporaryName(const char* path, char* out, size_t outSize);

// Removes, from folder, the temporaries of files whose names begin with
// prefix ("" for every file) left by processes that no longer run; a
// temporary of a running process may be mid-write and stays. Answers how
// many were removed.
int FsRemoveStaleTemporaries(const char* folder, const char* prefix);
