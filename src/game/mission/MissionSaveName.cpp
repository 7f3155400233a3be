// The default name the save screen offers for a new saved game.

#include "game/DifficultySettings.h"
#include "game/UserFolder.h"
#include "game/mission/Mission.h"
#include "render/text/Locale.h"

#include <filesystem>
#include <string>

namespace
{
constexpr int32_t NUMBERED_TRIES = 45;

// A text of the current language narrowed to 8 bits (empty when missing; a
// text id of 0 names no text and is not looked up).
std::string NarrowText(uint32_t id)
{
    std::string narrow;
    if (id == 0)
        return narrow;
    const char16_t* text = g_pLocale ? g_pLocale->GetString(id) : nullptr;
    if (!text || text == CLocale::GetMissingString())
        return narrow;
    for (const char16_t* c = text; *c; ++c)
        narrow += char(uint8_t(*c));
    return narrow;
}

uint32_t DifficultyNameText(int32_t difficulty)
{
    switch (difficulty)
    {
    case 1:
        return 0x259C6DF6u;
    case 2:
        return 0x43D07199u;
    case 3:
        return 0xB40D48DCu;
    default:
        return 0xB50BC5C0u;
    }
}

// A saved game of that name is already in the user folder.
bool SaveExists(const std::string& name)
{
    char path[1024];
    return MakeUserFilePath(name.c_str(), ".sav", path, sizeof path) && std::filesystem::exists(path);
}
} // namespace

void CMission::MakeSaveName(char16_t* out, int32_t size) const
{
    if (!out || size <= 0)
        return;
    std::string name = NarrowText(m_State == MISSION_RUNNING ? m_RunningTitleTextId : m_EndTitleTextId);
    // A campaign mission whose script sets no title of its own is named as
    // the mission list names it.
    if (name.empty())
        name = NarrowText(missionTitleText(m_LevelIndex));
    // Any other level without a title (a custom level, a training course) is
    // named by its file, without folder and extension, rather than leaving
    // the name to start with a space.
    if (name.empty())
    {
        std::string level = m_LevelName;
        if (const size_t slash = level.find_last_of("\\/"); slash != std::string::npos)
            level.erase(0, slash + 1);
        if (const size_t dot = level.rfind('.'); dot != std::string::npos && dot > 0)
            level.erase(dot);
        name = level;
    }
    if (!name.empty())
        name += " ";
    name += "(" + NarrowText(DifficultyNameText(getDifficultyLevel())) + ")";
    if (m_State == MISSION_RUNNING)
        name += " " + std::to_string(int32_t(m_SavesMade) + 1);
    for (char& c : name)
        if (c == '*')
            c = 'a';
    if (SaveExists(name))
    {
        int32_t number = 1;
        while (number <= NUMBERED_TRIES && SaveExists(name + " " + std::to_string(number)))
            ++number;
        name += " " + std::to_string(number);
    }
    int32_t n = 0;
    for (; n < size - 1 && n < int32_t(name.size()); ++n)
        out[n] = char16_t(uint8_t(name[size_t(n)]));
    out[n] = 0;
}
