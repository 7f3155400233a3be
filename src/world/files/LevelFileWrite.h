#pragma once
// Writing a level's files that the game measures and keeps between runs (the
// pool sizes and octree files): the bytes go to a temporary file beside the
// target, which then replaces the target whole, so a run killed while
// writing leaves the old file as it was.

#include <cstddef>

// The data name (any separators and letter case) is resolved for writing.
// 1 when the file was replaced; 0, with the reason logged under the owner.
int WriteLevelFileAtomically(const char* name, const void* bytes, size_t size, const char* owner);
