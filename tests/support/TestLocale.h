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
        Install(rows);
    }
    ~TestLocale() { g_pLocale = m_saved; }
    // Texts by their ids, for the texts the pack's tables number themselves.
    TestLocale(const char* tag, const std::vector<std::pair<uint32_t, std::u16string>>& texts)
        : m_folder(tag, "Q2_TEST_LOCALE_FOLDER")
    {
        std::vector<LocRow> rows;
        for (const auto& [id, text] : texts)
            rows.push_back({id, "text_" + std::to_string(id), {text}});
        Install(rows);
    }
    TestLocale(const TestLocale&) = delete;
    TestLocale& operator=(const TestLocale&) = delete;

private:
    void Install(const std::vector<LocRow>& rows)
    {
        const std::string path = (m_folder.Path() / "Test.loc").string();
        std::ofstream(path, std::ios::binary) << MakeLocBytes({{0, "English"}}, rows, 0x100, -1);
        m_locale.SetLocaleFile(path.c_str(), 0);
        m_saved = g_pLocale;
        g_pLocale = &m_locale;
    }

    PrivateFolder m_folder;
    CLocale m_locale;
    CLocale* m_saved = nullptr;
};
