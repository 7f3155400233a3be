/*
 * Turns the text of a comma-separated table into typed columns, one row per call, by replaying a
 * scanf-like format. The constructor finds the end of the text, counts rows and compiles the
 * format once into a list of steps; NextRow and ReadRow then locate a row and run those steps over
 * it. The results land in arrays inside the reader, which the accessors and the name-copying
 * methods read back until the next row overwrites them. The reader keeps pointers to the caller's
 * text and file name instead of copies, so both must outlive it.
 */
#include "game/stats/StatRowReader.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/SystemFunctions.h"

#include <charconv>
#include <cstring>

namespace
{
// White space as the C library's scanning rules see it in the C locale.
inline bool IsScanSpace(char c)
{
    // The range from tab to carriage return includes the newline, which is what lets a number be
    // found on a later line, and the carriage return of a two-character line end.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

const char* SkipSpace(const char* t, const char* end)
{
    while (t < end && IsScanSpace(*t))
        ++t;
    return t;
}

// %d: an optional sign and decimal digits. The C library converts through a
// 64-bit long (saturating) and stores the low 32 bits; so do we.
const char* ScanInt(const char* t, const char* end, int32_t* out)
{
    // Works on a copy of the position, so a failed conversion returns null with *out untouched.
    const char* p = t;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+'))
    {
        negative = *p == '-';
        ++p;
    }
    if (p >= end || !IsDigit(*p))
        return nullptr;
    constexpr uint64_t LIMIT = uint64_t(INT64_MAX);
    uint64_t value = 0;
    while (p < end && IsDigit(*p))
    {
        uint64_t digit = uint64_t(*p++ - '0');
        // The test is made before multiplying, so the product cannot wrap. The negative limit is
        // one larger, as the smallest 64-bit value has no positive twin. For example "4294967297"
        // is stored as 1, its low 32 bits, while a run of twenty nines saturates and is stored as
        // -1.
        value = value > (LIMIT - digit) / 10 ? LIMIT + (negative ? 1 : 0) : value * 10 + digit;
    }
    // Negating as unsigned wraps by definition, where negating the smallest 64-bit value as signed
    // would be undefined.
    uint64_t bits = negative ? 0 - value : value;
    *out = int32_t(uint32_t(bits));
    return p;
}

// %f: a real number as strtof reads it (decimal, exponent, "inf", "nan").
const char* ScanFloat(const char* t, const char* end, float* out)
{
    const char* p = t;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+'))
    {
        negative = *p == '-';
        ++p;
    }
    // from_chars takes no sign of its own; a second sign is no number.
    if (p >= end || *p == '-' || *p == '+')
        return nullptr;
    float value = 0.0f;
    std::from_chars_result result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument)
        return nullptr;
    if (result.ec == std::errc::result_out_of_range)
    {
        // As strtof: overflow gives infinity, underflow zero; the text is used up.
        double wide = 0.0;
        std::from_chars_result again = std::from_chars(p, end, wide, std::chars_format::general);
        value = float(wide);
        result.ptr = again.ptr;
    }
    *out = negative ? -value : value;
    return result.ptr;
}
} // namespace

CStatRowReader::CStatRowReader(const char* fileName, const char* text, uint32_t length, const char* format)
    : m_fileName(fileName ? fileName : "stat table"), m_text(text ? text : ""), m_end(m_text)
{
    // With a null text, m_end stays equal to m_text and the row count stays 0, so NextRow ends at
    // once.
    if (text)
    {
        // The text ends at its length or at a zero, whichever comes first.
        const void* zero = memchr(text, 0, length);
        m_end = zero ? static_cast<const char*>(zero) : text + length;
        // A last line without a newline is not counted: "a,1\nb,2" has a count of 1, so NextRow
        // stops after the first line, though ReadRow(1) can still fetch the second.
        for (uint32_t i = 0; i < length; ++i)
            m_rowCount += text[i] == '\n';
    }
    memset(m_ints, 0, sizeof m_ints);
    memset(m_floats, 0, sizeof m_floats);
    memset(m_kinds, 0, sizeof m_kinds);
    for (auto& column : m_texts)
        column[0] = 0;
    ParseFormat(format ? format : "");
}

// Compiles the format into m_steps. "%[^','], %d" becomes four steps: text column 1, a literal
// comma, blanks, integer column 2. A format that cannot be followed just clears m_formatValid
// here; the message comes from ReadRow.
void CStatRowReader::ParseFormat(const char* format)
{
    const int32_t stepLimit = int32_t(sizeof m_steps / sizeof m_steps[0]);
    for (const char* f = format; *f;)
    {
        if (m_stepCount >= stepLimit)
        {
            m_formatValid = 0;
            return;
        }
        Step& step = m_steps[m_stepCount];
        if (IsScanSpace(*f))
        {
            while (IsScanSpace(*f))
                ++f;
            step = {0, 0, 0};
            ++m_stepCount;
            continue;
        }
        if (*f != '%')
        {
            step = {1, *f++, 0};
            ++m_stepCount;
            continue;
        }
        ColumnKind kind;
        if (strncmp(f, "%[^',']", 7) == 0)
        {
            kind = COLUMN_TEXT;
            f += 7;
        }
        else if (strncmp(f, "%*d", 3) == 0)
        {
            kind = COLUMN_SKIP_INT;
            f += 3;
        }
        else if (f[1] == 'd' || f[1] == 'f')
        {
            kind = f[1] == 'd' ? COLUMN_INT : COLUMN_FLOAT;
            f += 2;
        }
        else
        {
            // A "%" at the very end also arrives here, because f[1] is then the closing zero.
            m_formatValid = 0;
            return;
        }
        if (m_columnCount >= MAX_COLUMNS)
        {
            m_formatValid = 0;
            return;
        }
        m_kinds[m_columnCount] = kind;
        // The kind is stored at the old count and the step gets the new one, so column 1 has its
        // kind in m_kinds[0].
        step = {2, 0, int16_t(++m_columnCount)};
        ++m_stepCount;
    }
}

// Walks from the top of the text. For "a\nb\n" rows 0, 1 and 2 start at 0, 2 and 4; row 3 gives 5,
// one more than the length, which ReadRow takes as past the end.
uint32_t CStatRowReader::RowStart(uint32_t index) const
{
    const char* p = m_text;
    for (uint32_t row = 0; row < index; ++row)
    {
        const void* newline = memchr(p, '\n', size_t(m_end - p));
        if (!newline)
            return uint32_t(m_end - m_text) + 1; // past the text
        p = static_cast<const char*>(newline) + 1;
    }
    return uint32_t(p - m_text);
}

int32_t CStatRowReader::NextRow()
{
    // The 1-based number of the last row is also the 0-based index of the next, so NextRow carries
    // on after whatever row ReadRow was last asked for.
    if (m_rowNumber >= m_rowCount)
        return 0;
    return ReadRow(m_rowNumber);
}

int32_t CStatRowReader::ReadRow(uint32_t index)
{
    // Set before any check, so that messages name this row and a refused row is not read again by
    // NextRow.
    m_rowNumber = index + 1;
    if (!m_formatValid)
    {
        LogError("CStatRowReader", "%s: the table's row format cannot be read", m_fileName);
        return 0;
    }
    // Rows are read in order, so the start found last time is usually the one wanted.
    uint32_t start = index == m_nextRowIndex ? m_nextRow : RowStart(index);
    const char* row = m_text + start;
    if (start > uint32_t(m_end - m_text))
    {
        LogError("CStatRowReader", "%s row %u: the file ends before this row", m_fileName, m_rowNumber);
        return 0;
    }
    const char* lineEnd = static_cast<const char*>(memchr(row, '\n', size_t(m_end - row)));
    // The next start comes from the newline and not from where the scan stops, since a scan may
    // run over into later lines. It is stored before the blank-line test so that a refusal keeps
    // it right.
    m_nextRowIndex = index + 1;
    m_nextRow = lineEnd ? uint32_t(lineEnd + 1 - m_text) : uint32_t(m_end - m_text) + 1;
    const char* p = row;
    // The test stays within the line; without it the scan would skip the newline and fill this row
    // from the next one.
    while (p < (lineEnd ? lineEnd : m_end) && IsScanSpace(*p))
        ++p;
    if (p == (lineEnd ? lineEnd : m_end))
    {
        LogError("CStatRowReader", "%s row %u: blank line", m_fileName, m_rowNumber);
        return 0;
    }
    return ScanRow(row);
}

// Gives 1 even when the scan stops early, so a caller that needs a full row must compare
// GetColumnsRead with what it expects.
int32_t CStatRowReader::ScanRow(const char* t)
{
    for (int32_t i = 0; i < m_columnCount; ++i)
        m_texts[i][0] = 0;
    m_columnsRead = 0;
    for (int32_t s = 0; s < m_stepCount; ++s)
    {
        const Step& step = m_steps[s];
        if (step.kind == 0)
        {
            t = SkipSpace(t, m_end);
            continue;
        }
        if (step.kind == 1)
        {
            if (t >= m_end || *t != step.literal)
                return 1;
            ++t;
            continue;
        }
        const int32_t index = step.column - 1;
        switch (m_kinds[index])
        {
        case COLUMN_TEXT:
        {
            const char* p = t;
            while (p < m_end && *p != ',' && *p != '\'')
                ++p;
            size_t length = size_t(p - t);
            if (length == 0)
                return 1;
            if (length >= size_t(TEXT_COLUMN_SIZE))
            {
                LogError("CStatRowReader", "%s row %u: column %d is longer than %d characters", m_fileName,
                         m_rowNumber, step.column, TEXT_COLUMN_SIZE - 1);
                return 0;
            }
            memcpy(m_texts[index], t, length);
            m_texts[index][length] = 0;
            t = p;
            break;
        }
        case COLUMN_INT:
        case COLUMN_SKIP_INT:
        {
            int32_t value = 0;
            const char* p = ScanInt(SkipSpace(t, m_end), m_end, &value);
            if (!p)
                return 1;
            // A dropped integer must still convert and counts as a column read, but its value
            // stays 0.
            if (m_kinds[index] == COLUMN_INT)
                m_ints[index] = value;
            t = p;
            break;
        }
        case COLUMN_FLOAT:
        {
            float value = 0.0f;
            const char* p = ScanFloat(SkipSpace(t, m_end), m_end, &value);
            if (!p)
                return 1;
            m_floats[index] = value;
            t = p;
            break;
        }
        }
        // Reached after a successful conversion, so the count is the number of the last column
        // that converted.
        m_columnsRead = step.column;
    }
    return 1;
}

const char* CStatRowReader::Text(int32_t column) const
{
    if (column < 1 || column > m_columnCount)
        return "";
    return m_texts[column - 1];
}

int32_t CStatRowReader::Int(int32_t column) const
{
    return column >= 1 && column <= m_columnCount ? m_ints[column - 1] : 0;
}

float CStatRowReader::Float(int32_t column) const
{
    return column >= 1 && column <= m_columnCount ? m_floats[column - 1] : 0.0f;
}

int32_t CStatRowReader::IsNone(int32_t column) const
{
    // Works on the text, so a numeric column that holds -1 is not "none": its text is empty.
    return strcmp(Text(column), "-1") == 0;
}

int32_t CStatRowReader::CopyName(char* field, uint32_t capacity, int32_t column, const char* fieldName,
                                 const char* suffix, int32_t noneIsEmpty)
{
    const char* text = Text(column);
    if (noneIsEmpty && strcmp(text, "-1") == 0)
    {
        field[0] = 0;
        return 1;
    }
    size_t length = strlen(text);
    size_t suffixLength = suffix ? strlen(suffix) : 0;
    // With a capacity of 35 and no suffix, 34 characters fit; a four-character suffix leaves room
    // for 30. On refusal the field is left as it was.
    if (length > NAME_LIMIT || length + suffixLength + 1 > capacity)
    {
        LogError(
            "CStatRowReader", "%s row %u: %s \"%s\" is longer than the %u characters it may have", m_fileName,
            m_rowNumber, fieldName, text,
            uint32_t(capacity - 1 - suffixLength < NAME_LIMIT ? capacity - 1 - suffixLength : NAME_LIMIT));
        return 0;
    }
    memcpy(field, text, length);
    if (suffixLength)
        memcpy(field + length, suffix, suffixLength);
    field[length + suffixLength] = 0;
    return 1;
}

const char* CStatRowReader::HoldName(int32_t column, const char* fieldName)
{
    if (column < 1 || column > m_columnCount)
        return "";
    char* text = m_texts[column - 1];
    if (strlen(text) > NAME_LIMIT)
    {
        // Reported before the cut so that the message shows the whole name. The cut is made in the
        // column itself, so Text gives the short name afterwards.
        ReportError("%s row %u: %s \"%s\" has a name greater than %u characters; it is kept to its first %u",
                    m_fileName, m_rowNumber, fieldName, text, NAME_LIMIT, NAME_LIMIT);
        text[NAME_LIMIT] = 0;
    }
    return text;
}

// Logs and nothing more; giving up the load is left to the caller.
void CStatRowReader::Refuse(const char* reason, const char* field) const
{
    LogError("CStatRowReader", "%s row %u: %s %s", m_fileName, m_rowNumber, field ? field : "", reason);
}
