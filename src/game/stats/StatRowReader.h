#pragma once
// The row reader every comma-separated stat table shares.
//
// A table is the whole file text. It has one row per newline character; row k
// begins after the k-th newline, whatever the scan of the row before consumed,
// and text after the last newline is never a row of its own. A row is read by
// one formatted scan with the C library's scanning rules for the conversions
// the tables use:
//
//   %[^',']  text up to (not including) the next comma or apostrophe; empty
//            text does not convert
//   %d       a signed decimal integer, after any white space
//   %f       a real number, after any white space
//   %*d      an integer that is read and dropped
//   ,        must match a comma in the text
//   blanks   any run of white space in the format matches any white space
//
// The scan is not held to its row: a text column runs on over a newline and
// numbers skip newlines, as the tables were written for; it never runs past
// the end of the text. The first column that does not convert ends the scan:
// text columns after it are empty, numeric columns keep the value they had in
// the row before (0 in the first row).
//
// Every text column is held to TEXT_COLUMN_SIZE - 1 characters; a longer one,
// or a blank line, refuses the table with a message naming the file, the row
// and the column. Copies into the records' fixed name fields are checked the
// same way (CopyName).

#include <cstdint>

class CStatRowReader
{
public:
    static constexpr int32_t MAX_COLUMNS = 96;
    static constexpr int32_t TEXT_COLUMN_SIZE = 256;
    // The longest name any table keeps in a fixed field.
    static constexpr uint32_t NAME_LIMIT = 34;

    // The text need not end with a zero; length bytes are all that is read.
    CStatRowReader(const char* fileName, const char* text, uint32_t length, const char* format);

    const char* GetFileName() const { return m_fileName; }
    // Newline characters in the text.
    uint32_t GetRowCount() const { return m_rowCount; }
    // 1-based number of the row NextRow read last.
    uint32_t GetRowNumber() const { return m_rowNumber; }
    // The format itself is known to the reader (at most MAX_COLUMNS columns of
    // the kinds above); 0 for a format the reader cannot follow.
    int32_t IsFormatValid() const { return m_formatValid; }

    // Reads the next row. 1 when it was read; 0 when no row is left, or when
    // the row is blank or holds an over-long text column (both reported).
    int32_t NextRow();
    // Reads row `index` (0-based) itself, as the skin tables ask for their
    // two rows whatever the file holds; a row that starts past the text is
    // reported and gives 0.
    int32_t ReadRow(uint32_t index);

    // Columns are numbered from 1 in format order, dropped ones included.
    // Columns that converted in the last row.
    int32_t GetColumnsRead() const { return m_columnsRead; }
    // Text of a text column ("" when it did not convert).
    const char* Text(int32_t column) const;
    // Working value of a numeric column (kept from row to row).
    int32_t Int(int32_t column) const;
    float Float(int32_t column) const;
    // 1 when the column is "-1", the tables' word for none.
    int32_t IsNone(int32_t column) const;

    // Copies a text column with an optional suffix into a fixed field of
    // `capacity` bytes. The text, without the suffix, may have NAME_LIMIT
    // characters at most and must fit with the suffix and its zero; otherwise
    // the table is refused with a message naming the file, the row and the
    // field, and 0 is returned. "-1" copies as empty when noneIsEmpty is set.
    int32_t CopyName(char* field, uint32_t capacity, int32_t column, const char* fieldName,
                     const char* suffix = nullptr, int32_t noneIsEmpty = 1);
    // Holds a name column of the object tables to NAME_LIMIT characters: a
    // longer text is reported, naming the file, the row and the field, and
    // kept to its first NAME_LIMIT characters; the load goes on. Returns the
    // column's text as held.
    const char* HoldName(int32_t column, const char* fieldName);
    // Reports a refusal of the table at the current row.
    void Refuse(const char* reason, const char* field) const;

private:
    enum ColumnKind : uint8_t
    {
        COLUMN_TEXT,
        COLUMN_INT,
        COLUMN_FLOAT,
        COLUMN_SKIP_INT,
    };
    // A format step: literal text to match, or a conversion.
    struct Step
    {
        uint8_t kind; // 0 blanks, 1 literal character, 2 conversion
        char literal;
        int16_t column; // for conversions: 1-based column
    };

    void ParseFormat(const char* format);
    int32_t ScanRow(const char* row);
    uint32_t RowStart(uint32_t index) const;

    const char* m_fileName;
    const char* m_text;
    const char* m_end;
    uint32_t m_rowCount = 0;
    uint32_t m_rowNumber = 0;
    uint32_t m_nextRowIndex = 0;
    uint32_t m_nextRow = 0;
    int32_t m_formatValid = 1;
    int32_t m_columnCount = 0;
    int32_t m_columnsRead = 0;
    int32_t m_stepCount = 0;
    Step m_steps[MAX_COLUMNS * 4];
    ColumnKind m_kinds[MAX_COLUMNS];
    int32_t m_ints[MAX_COLUMNS];
    float m_floats[MAX_COLUMNS];
    char m_texts[MAX_COLUMNS][TEXT_COLUMN_SIZE];
};
