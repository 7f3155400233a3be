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

// Flushes a folder's entries to the disk (a rename into it is only lasting
// once its folder is); 1 when done, 0 with errno set.
int FsSyncFolder(const char* folder);

// Writes size bytes to a temporary beside path (first removing the stale
// temporaries of that folder), flushes them to the disk, renames the
// temporary over path, so the old file stays whole until the new one is, and
// flushes the folder that holds the rename. 1 when written; 0 with errno set
// and no temporary left behind.
int FsWriteFileAtomic(const char* path, const void* data, size_t size);
