/*
 * Checks CFileParser against small texts held in a temporary file. The fixture's Open writes the
 * text, opens it with a set of option bits and reports success; a test then reads tokens in file
 * order, freely or by key word. One parser may serve more than one Open call in a test, and
 * TearDown deletes the file.
 */
#include "Tessaro3/Core/files/FileParser.h"

#include "Tessaro3/Core/files/FilingSystem.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
class FileParserTest : public ::testing::Test
{
protected:
    void SetUp() override { InitialiseFileCachesMode(0); }
    void TearDown() override { fs::remove(path); }
    bool Open(const std::string& text, uint32_t options)
    {
        // The unnamed stream closes at the end of this statement, so the text is in the file
        // before the parser opens the path.
        std::ofstream(path, std::ios::binary) << text;
        return parser.Open(path.c_str(), options) == 1;
    }
    std::string path =
        (fs::temp_directory_path() / ("q2-parser-" + std::to_string(getpid()) + ".rfx")).string();
    CFileParser parser;
};

TEST_F(FileParserTest, QuotedValuesKeepTheirSpacesAndCaseIsFolded)
{
    ASSERT_TRUE(
        Open("// effect pack\nTexture = \"data\\My Textures\\fx.dds\"\n/* block\n comment */ Scale=1.5\n"
             "Count\t3\n",
             0x07));
    char token[64];
    EXPECT_EQ(parser.ReadToken(token, sizeof token), 1);
    EXPECT_STREQ(token, "TEXTURE");
    EXPECT_EQ(parser.ReadString(token, sizeof token), 1);
    EXPECT_STREQ(token, "DATA\\MY TEXTURES\\FX.DDS");
    float scale = 0;
    EXPECT_EQ(parser.ReadKeyFloat("SCALE", &scale), 1);
    EXPECT_EQ(scale, 1.5f);
    int32_t count = 0;
    EXPECT_EQ(parser.ReadKeyInt("COUNT", &count), 1);
    EXPECT_EQ(count, 3);
    // At the end every read yields an empty token and a keyed read fails.
    EXPECT_EQ(parser.ReadKeyInt("MORE", &count), 0);
    // A failed keyed read leaves its output alone, so the 3 survives.
    EXPECT_EQ(count, 3);
}

TEST_F(FileParserTest, KeysCompareExactlyAndLongTokensAreCutButConsumed)
{
    ASSERT_TRUE(Open("Name abcdefghij ; note\nnext 4\n", 0x11 | 0x08));
    // Five bytes hold four characters and the terminator, so the ten-letter word is cut to abcd.
    char small[5];
    EXPECT_EQ(parser.ReadKeyString("name", small, sizeof small), 1);
    EXPECT_STREQ(small, "abcd");
    int32_t value = 0;
    EXPECT_EQ(parser.ReadKeyInt("NEXT", &value), 0); // lower-cased by the options
    ASSERT_TRUE(Open("next 4", 0));
    EXPECT_EQ(parser.ReadKeyInt(nullptr, &value), 1);
    EXPECT_EQ(value, 0); // the key word itself read as the number
}

TEST_F(FileParserTest, AMissingOrEmptyFileIsNotOpened)
{
    EXPECT_FALSE(Open("", 0));
    // The token starts as "x" to show that a failed read still clears it.
    char token[8] = "x";
    EXPECT_EQ(parser.ReadToken(token, sizeof token), 0);
    EXPECT_STREQ(token, "");
    CFileParser other;
    LogCapture log;
    EXPECT_EQ(other.Open("no/such/file.rfx", 0), 0);
    EXPECT_TRUE(log.Contains("Couldn't open")) << log.Text();
}
} // namespace
