#pragma once
// Helpers the stat table loaders share.

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "game/stats/StatRowReader.h"

#include <cmath>
#include <cstdint>

// A table of `rows` cleared records under the owner; count follows the table.
// No rows is an empty table, not a failure; 0 when memory is exhausted.
template <class T> int32_t AllocateStatTable(TrackedSite site, uint32_t rows, T*& table, uint32_t& count)
{
    table = nullptr;
    count = 0;
    if (rows == 0)
        return 1;
    table = TrackedNewArray<T>(site, MEMCAT_DEFAULT, rows).release();
    if (!table)
        return 0;
    count = rows;
    return 1;
}

// A whole table of one record a row: allocates a record for every row the
// reader counts, then reads each row and hands its record to readRow
// (bool readRow(T&), false stops the load). An exhausted allocation reports
// outOfMemory when one is given. 1 when every row was read, else 0.
template <class T, class ReadRow>
int32_t LoadStatRows(CStatRowReader& r, TrackedSite site, const char* outOfMemory, T*& table, uint32_t& count,
                     ReadRow readRow)
{
    if (!AllocateStatTable(site, r.GetRowCount(), table, count))
    {
        if (outOfMemory)
            ReportError("%s", outOfMemory);
        return 0;
    }
    for (uint32_t i = 0; i < count; ++i)
        if (!r.NextRow() || !readRow(table[i]))
            return 0;
    return 1;
}

// A table length as the loaders are handed it; a negative one reads nothing.
inline uint32_t StatLength(int32_t length)
{
    return length > 0 ? uint32_t(length) : 0u;
}

// Seconds to whole milliseconds, kept as a real (truncated toward zero).
inline float StatWholeMs(float seconds)
{
    return std::trunc(seconds * 1000.0f);
}

// A real to a 32-bit integer by truncation, saturating where the value has no
// 32-bit form (NaN gives 0).
inline int32_t StatTruncate(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}
