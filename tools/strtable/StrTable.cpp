// strtable: turns a UTF-8 string table into the game's ".loc" form.
//
//     strtable <table.strtab> <output.loc>
//
// The table is tab-separated. Its first line names the columns: "id", "key",
// then one language name per column ("English", "French", ...); the language
// code of a column is its position among the languages. Every further line is
// one string: the id (hexadecimal "0x..." or decimal; empty or "-" takes the
// text id of the key), the key and its text in each language. A language left
// empty takes the first language's text, so every language holds every string.
// "\n" in a text is a line break and "\t" a tab; other backslashes stay, as the
// game's "\%" needs them. Lines starting with "#" and empty lines are skipped.

#include "Tessaro3/Base/Hashes.h"
#include "tools/common/LocWriter.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t HEADER_WORD = 0x00020001;

std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;)
    {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

// UTF-8 to UTF-16; false on a malformed sequence or a character beyond U+FFFF
// (the fonts draw the basic plane only).
bool Utf16FromUtf8(const std::string& text, std::u16string* out)
{
    out->clear();
    for (size_t i = 0; i < text.size();)
    {
        uint8_t c = uint8_t(text[i]);
        uint32_t code;
        int extra;
        if (c < 0x80)
            code = c, extra = 0;
        else if ((c & 0xE0) == 0xC0)
            code = c & 0x1F, extra = 1;
        else if ((c & 0xF0) == 0xE0)
            code = c & 0x0F, extra = 2;
        else
            return false;
        if (i + size_t(extra) >= text.size())
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            uint8_t next = uint8_t(text[i + size_t(k)]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        i += size_t(extra) + 1;
        if (code == '\\' && i < text.size() && (text[i] == 'n' || text[i] == 't'))
        {
            code = text[i] == 'n' ? '\n' : '\t';
            ++i;
        }
        out->push_back(char16_t(code));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: strtable <table.strtab> <output.loc>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "strtable: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<std::string> languages;
    std::vector<LocRow> rows;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line))
    {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields = SplitTabs(line);
        if (languages.empty())
        {
            if (fields.size() < 3 || fields[0] != "id" || fields[1] != "key")
            {
                std::fprintf(stderr, "%s:%d: the first line must be: id, key, languages...\n", argv[1],
                             lineNumber);
                return 1;
            }
            languages.assign(fields.begin() + 2, fields.end());
            continue;
        }
        if (fields.size() < 3 || fields.size() > languages.size() + 2 || fields[1].empty())
        {
            std::fprintf(stderr, "%s:%d: expected id, key and 1 to %zu texts\n", argv[1], lineNumber,
                         languages.size());
            return 1;
        }
        LocRow row;
        row.key = fields[1];
        if (fields[0].empty() || fields[0] == "-")
            row.id = HashStringNoCase(row.key.c_str());
        else
        {
            char* end = nullptr;
            row.id = uint32_t(std::strtoul(fields[0].c_str(), &end, 0));
            if (!end || *end)
            {
                std::fprintf(stderr, "%s:%d: bad id %s\n", argv[1], lineNumber, fields[0].c_str());
                return 1;
            }
        }
        for (size_t k = 0; k < languages.size(); ++k)
        {
            const std::string& source =
                (k + 2 < fields.size() && !fields[k + 2].empty()) ? fields[k + 2] : fields[2];
            std::u16string text;
            if (!Utf16FromUtf8(source, &text))
            {
                std::fprintf(stderr, "%s:%d: text is not UTF-8 of the basic plane\n", argv[1], lineNumber);
                return 1;
            }
            row.texts.push_back(text);
        }
        rows.push_back(row);
    }
    if (languages.empty())
    {
        std::fprintf(stderr, "%s: no header line\n", argv[1]);
        return 1;
    }

    std::vector<std::pair<uint32_t, std::string>> codedLanguages;
    for (size_t k = 0; k < languages.size(); ++k)
        codedLanguages.emplace_back(uint32_t(k), languages[k]);
    std::string out = MakeLocBytes(codedLanguages, rows, HEADER_WORD);
    // The reader takes the first "SEND" as the end of the file: a text that
    // spelled it would cut the table short.
    if (out.find("SEND") != out.size() - 4)
    {
        std::fprintf(stderr, "%s: the bytes \"SEND\" occur inside the table\n", argv[1]);
        return 1;
    }
    std::ofstream file(argv[2], std::ios::binary);
    file << out;
    file.close();
    if (!file)
    {
        std::fprintf(stderr, "strtable: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
