#pragma once
// The string table (".loc") as the game reads it: written by strtable, and by
// the tests that hand the reader tables of their own.

#include "tools/common/ByteAppend.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct LocRow
{
    uint32_t id;
    std::string key;
    std::vector<std::u16string> texts; // one per language, in language order
};

// languages are (code, name) pairs. A row with fewer texts than languages
// leaves the rest out; declaredCount < 0 stores the true row count.
inline std::string MakeLocBytes(const std::vector<std::pair<uint32_t, std::string>>& languages,
                                const std::vector<LocRow>& rows, uint32_t headerWord,
                                int32_t declaredCount = -1)
{
    std::string out = "SLOC";
    AppendLE32(out, headerWord);
    AppendLE32(out, uint32_t(languages.size()));
    AppendLE32(out, declaredCount < 0 ? uint32_t(rows.size()) : uint32_t(declaredCount));
    out += "LANG";
    for (const auto& [code, name] : languages)
    {
        AppendLE32(out, code);
        out += name;
        out.push_back('\0');
    }
    out += "LEND";
    out += "STRN";
    for (const LocRow& row : rows)
    {
        for (size_t k = 0; k < languages.size() && k < row.texts.size(); ++k)
        {
            AppendLE32(out, row.id);
            AppendLE32(out, languages[k].first);
            AppendWide(out, std::u16string(row.key.begin(), row.key.end()));
            AppendWide(out, row.texts[k]);
        }
    }
    out += "SEND";
    return out;
}
