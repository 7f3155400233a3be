#pragma once
// A locale of English texts by key for one test: written as a ".loc" file
// into the test's own folder and installed as the game's locale while the
// holder lives; the earlier locale comes back when it goes. Each text's id
// is the hash of its key, as the stat records name their texts.

#include "Tessaro3/Base/Hashes.h"
#include "render/text/Locale.h"
#include "support/files/PrivateFolder.h"
#include "tools/common/LocWriter.h"

#include <fstream>
#include <string>
#include <utility>
#include <vector>

class TestLocale
{
public:
    TestLocale(const char* tag, const std::vector<std::pair<std::string, std::u16string>>& texts)
        : m_folder(tag, "Q2_TEST_LOCALE_FOLDER")
    {
        std::vector<LocRow> rows;
        for (const auto& [key, text] : texts)
            rows.push_back({HashString(key.c_str()), key, {text}});
        const std::string path = (m_folder.Path() / "Test.loc").string();
        std::ofstream(path, std::ios::binary) << MakeLocBytes({{0, "English"}}, rows, 0x100, -1);
        m_locale.SetLocaleFile(path.c_str(), 0);
        m_saved = g_pLocale;
        g_pLocale = &m_locale;
    }
    ~TestLocale() { g_pLocale = m_saved; }
    TestLocale(const TestLocale&) = delete;
    TestLocale& operator=(const TestLocale&) = delete;

private:
    PrivateFolder m_folder;
    CLocale m_locale;
    CLocale* m_saved = nullptr;
};
