#include "game/stats/StatRowReader.h"
#include "Tessaro3/Base/Log.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
// A table text and its reader; the reader points into the text it holds.
struct Table
{
    std::string text;
    CStatRowReader reader;
    Table(std::string t, const char* format)
        : text(std::move(t)), reader("Test.txt", text.c_str(), uint32_t(text.size()), format)
    {
    }
};
} // namespace

TEST(StatRowReader, RowsAreTheNewlinesAndTextAfterTheLastOneIsNoRow)
{
    std::string text = "A,1\nB,2\nC,3";
    Table rTable(text, "%[^','],%d");
    CStatRowReader& r = rTable.reader;
    EXPECT_EQ(r.GetRowCount(), 2u);
    ASSERT_EQ(r.NextRow(), 1);
    EXPECT_STREQ(r.Text(1), "A");
    ASSERT_EQ(r.NextRow(), 1);
    EXPECT_STREQ(r.Text(1), "B");
    EXPECT_EQ(r.Int(2), 2);
    EXPECT_EQ(r.NextRow(), 0);
}

TEST(StatRowReader, ShortRowKeepsThePreviousNumbersAndEmptiesLaterTexts)
{
    std::string text = "First,1,2,3,4,5,6,Tail,\nSecond,7,8,9,10\nThird\n";
    const char* format = "%[^','],%d,%d,%d,%d,%d,%d,%[^',']";
    Table rTable(text, format);
    CStatRowReader& r = rTable.reader;
    ASSERT_EQ(r.NextRow(), 1);
    EXPECT_STREQ(r.Text(8), "Tail");
    ASSERT_EQ(r.NextRow(), 1);
    EXPECT_EQ(r.Int(5), 10);
    EXPECT_EQ(r.Int(6), 5); // from the row before
    EXPECT_EQ(r.Int(7), 6);
    EXPECT_STREQ(r.Text(8), "");
    EXPECT_EQ(r.GetColumnsRead(), 5);
    // In the first row a missing number is 0.
    Table freshTable("Only,4\n", format);
    CStatRowReader& fresh = freshTable.reader;
    ASSERT_EQ(fresh.NextRow(), 1);
    EXPECT_EQ(fresh.Int(3), 0);
}

TEST(StatRowReader, ScanningRules)
{
    // A comma in a name column ends it and every later column shifts by one;
    // an apostrophe ends a name too; numbers skip white space and newlines;
    // blanks in the format match any white space.
    std::string text = "Na,me,5\nO'Brien,6\nTabbed,\t\t  7,\n 8.5e1\n";
    Table rTable(text, "%[^','],%[^','],%d");
    CStatRowReader& r = rTable.reader;
    ASSERT_EQ(r.NextRow(), 1);
    EXPECT_STREQ(r.Text(1), "Na");
    EXPECT_STREQ(r.Text(2), "me");
    EXPECT_EQ(r.Int(3), 5);
    ASSERT_EQ(r.NextRow(), 1);
    EXPECT_STREQ(r.Text(1), "O");
    EXPECT_EQ(r.GetColumnsRead(), 1);

    Table fTable("Tabbed,\t\t  7,\n 8.5e1\n", "%[^','],\t%d,%f");
    CStatRowReader& f = fTable.reader;
    ASSERT_EQ(f.NextRow(), 1);
    EXPECT_EQ(f.Int(2), 7);
    EXPECT_FLOAT_EQ(f.Float(3), 85.0f);

    // Integers keep the low 32 bits of the C library's 64-bit conversion.
    Table bigTable("X,4294967297,-5\n", "%[^','],%d,%d");
    CStatRowReader& big = bigTable.reader;
    ASSERT_EQ(big.NextRow(), 1);
    EXPECT_EQ(big.Int(2), 1);
    EXPECT_EQ(big.Int(3), -5);
}

TEST(StatRowReader, NeverReadsPastTheText)
{
    // The text is not zero-terminated where the reader is told it ends: a
    // name running on at the end stops there.
    const char bytes[] = "A,1\nBBBB,XXXX";
    CStatRowReader r("Test.txt", bytes, 8, "%[^','],%d\n%[^',']");
    ASSERT_EQ(r.GetRowCount(), 1u);
    ASSERT_EQ(r.NextRow(), 1);
    EXPECT_STREQ(r.Text(3), "BBBB");
}

TEST(StatRowReader, RefusalsNameTheFileTheRowAndTheColumn)
{
    LogCapture log;
    std::string longText(300, 'x');
    Table overLongTable("A,1\n" + longText + ",2\n", "%[^','],%d");
    CStatRowReader& overLong = overLongTable.reader;
    ASSERT_EQ(overLong.NextRow(), 1);
    EXPECT_EQ(overLong.NextRow(), 0);
    EXPECT_TRUE(log.Contains("Test.txt row 2: column 1 is longer than 255 characters"));

    Table blankTable("A,1\n\r\nB,2\n", "%[^','],%d");
    CStatRowReader& blank = blankTable.reader;
    ASSERT_EQ(blank.NextRow(), 1);
    EXPECT_EQ(blank.NextRow(), 0);
    EXPECT_TRUE(log.Contains("Test.txt row 2: blank line"));

    Table oneLineTable("A,1", "%[^','],%d");
    CStatRowReader& oneLine = oneLineTable.reader;
    ASSERT_EQ(oneLine.ReadRow(0), 1);
    EXPECT_EQ(oneLine.ReadRow(1), 0);
    EXPECT_TRUE(log.Contains("Test.txt row 2: the file ends before this row"));
}

TEST(StatRowReader, CopyNameHoldsNamesToTheirFieldWithTheSuffix)
{
    LogCapture log;
    std::string name34(34, 'n');
    std::string text = name34 + "," + std::string(31, 's') + ",-1," + std::string(35, 'm') + ",\n";
    Table rTable(text, "%[^','],%[^','],%[^','],%[^',']");
    CStatRowReader& r = rTable.reader;
    ASSERT_EQ(r.NextRow(), 1);
    char field[36];
    EXPECT_EQ(r.CopyName(field, sizeof field, 1, "name"), 1);
    EXPECT_EQ(std::string(field), name34);
    // 34 characters and ".sbk" do not fit 36 bytes; 31 do.
    EXPECT_EQ(r.CopyName(field, sizeof field, 1, "SoundBankName", ".sbk"), 0);
    EXPECT_TRUE(log.Contains("Test.txt row 1: SoundBankName"));
    EXPECT_EQ(r.CopyName(field, sizeof field, 2, "SoundBankName", ".sbk"), 1);
    EXPECT_EQ(std::string(field), std::string(31, 's') + ".sbk");
    EXPECT_EQ(r.CopyName(field, sizeof field, 3, "name"), 1);
    EXPECT_STREQ(field, "");
    EXPECT_EQ(r.CopyName(field, sizeof field, 4, "ModelName"), 0);
    EXPECT_TRUE(log.Contains("ModelName \"" + std::string(35, 'm') + "\""));
}

TEST(StatRowReader, UnknownFormatIsRefused)
{
    LogCapture log;
    Table rTable("A\n", "%s");
    CStatRowReader& r = rTable.reader;
    EXPECT_EQ(r.IsFormatValid(), 0);
    EXPECT_EQ(r.NextRow(), 0);
}
