// Render effects files (".rfx"): the extra surface maps of loaded object
// definitions (normal, reflection and detail maps).

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/TextScan.h"
#include "Tessaro3/Core/Options.h"
#include "Tessaro3/Core/files/FileParser.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "platform/time/PlatformTime.h"
#include "render/RenderDevice.h"
#include "render/textures/TextureManager.h"
#include "world/Glazier.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/files/SectionText.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
constexpr int32_t kWordSize = 64;
constexpr int32_t kMapSize = 128;
// Files being read, outermost first: an include of one of them is refused.
constexpr int32_t kMaxIncludeDepth = 8;

// The values index RFX_READERS, so they must run from 0 without gaps and keep the order of that
// table.
enum : int32_t
{
    RFX_INCLUDE = 0,
    RFX_GRASS = 1,
    RFX_BUMP = 2,
    RFX_REFLECT = 3,
    RFX_BUMP_REFLECT = 4,
    RFX_GLAZIER_REFLECT = 5,
    RFX_DETAIL = 6,
    RFX_CLIPBUG = 7,
    RFX_CLIPBUG_COLOURS = 8,
    RFX_END = 9,
};

// The null name closes the table for FindIdByName, so a new section goes above it. A word that
// matches no name gives a negative id, which LoadRenderEffects counts as skipped.
const IdNameEntry RFX_SECTIONS[] = {{RFX_INCLUDE, "#INCLUDE"},
                                    {RFX_GRASS, "REFX_PERTERB_GRASS"},
                                    {RFX_BUMP, "REFX_DOT3_BUMP"},
                                    {RFX_REFLECT, "REFX_REFLECT"},
                                    {RFX_BUMP_REFLECT, "REFX_DOT3_BUMP_REFLECT"},
                                    {RFX_GLAZIER_REFLECT, "REFX_DEFAULT_GLAZIER_REFLECT"},
                                    {RFX_DETAIL, "REFX_DETAIL"},
                                    {RFX_CLIPBUG, "REFX_NGCCLIPBUG"},
                                    {RFX_CLIPBUG_COLOURS, "REFX_NGCCLIPBUG_REMOVE_COLOURS"},
                                    {RFX_END, "REFX_END"},
                                    {0, nullptr}};

// The section readers by id; none for the sections read in place.
using RfxSectionReader = int32_t (CEnvironment::*)(CFileParser&, CEnvObject*);
constexpr RfxSectionReader RFX_READERS[] = {nullptr,
                                            &CEnvironment::ReadGrassEffect,
                                            &CEnvironment::ReadBumpEffect,
                                            &CEnvironment::ReadReflectEffect,
                                            nullptr,
                                            &CEnvironment::ReadGlazierReflect,
                                            &CEnvironment::ReadDetailEffect,
                                            nullptr,
                                            nullptr,
                                            nullptr};
// Catches an id added without a slot in the table. It compares lengths alone, so two readers in
// swapped places would still compile.
static_assert(sizeof RFX_READERS / sizeof RFX_READERS[0] == RFX_END + 1);

// What a detail mode word stands for: the id goes to the object's SetDetailMap, the texture flag
// to the page's SetOptions, and blendFactor tells whether a BLEND_FACTOR key follows the mode in
// the text.
struct DetailMode
{
    int32_t id;
    const char* name;
    uint32_t textureFlag;
    bool blendFactor;
};
const DetailMode DETAIL_MODES[] = {
    {18, "SHADERMODE_DETAILBLEND", 128, true},       {19, "SHADERMODE_DETAILMODULATE", 256, false},
    {20, "SHADERMODE_DETAILMODULATE2X", 128, false}, {21, "SHADERMODE_DETAILADD", 512, false},
    {22, "SHADERMODE_DETAILSUBTRACT", 512, false},   {28, "SHADERMODE_WATERBLEND", 0, false}};

constexpr uint32_t LOAD_NORMAL_MAP = 17;
constexpr uint32_t LOAD_CUBE_MAP = 33;
constexpr uint32_t LOAD_PLAIN_MAP = 1;

// Pointers, not copies: a name must outlive the load of its file. For an include it is the
// caller's local buffer, which lives until the nested call returns.
const char* s_Including[kMaxIncludeDepth];
int32_t s_IncludeDepth = 0;
// Object names already reported as unknown in this file and its includes.
uint32_t s_Reported[64];
// Set back to 0 when an outermost file opens and left alone by includes, so one missing object
// gives one warning for the whole tree of files.
int32_t s_ReportedCount = 0;

bool IsWord(const char* word, const char* wanted)
{
    return strcasecmp(word, wanted) == 0;
}

// The object a section names: a loaded definition (none: the filter, when
// its name is the word). An unknown name is reported once per name.
CEnvObject* SelectObject(CEnvironment& world, const char* name, CEnvObject* filter)
{
    const uint32_t key = HashStringNoCase(name);
    // With a filter the world is not searched and nothing is logged: sections of other objects are
    // expected in the file and simply give null.
    if (filter)
        return filter->m_NameHash == key ? filter : nullptr;
    if (CEnvObject* object = world.FindObjectByHash(key))
        return object;
    for (int32_t i = 0; i < s_ReportedCount; i++)
        if (s_Reported[i] == key)
            return nullptr;
    // Once the list of 64 is full, further unknown names are no longer remembered and are warned
    // about at every section that uses them.
    if (s_ReportedCount < int32_t(sizeof s_Reported / sizeof s_Reported[0]))
        s_Reported[s_ReportedCount++] = key;
    LogWarning("CEnvironment::LoadRenderEffects", "no loaded object is named \"%s\"; its effects are skipped",
               name);
    return nullptr;
}

CTexturePage* LoadMap(CEnvironment& world, const char* name, uint32_t flags)
{
    return world.m_pTextures ? world.m_pTextures->AddTexture(name, flags) : nullptr;
}

// Reads a block's part entries or one entry; entry reads one and applies it.
template <typename Entry> void ReadEntries(CFileParser& parser, Entry entry, bool singleHasWord)
{
    // The first word decides the form. In "OBJ NORMAL_MAP BRICK" the name OBJ is already read and
    // the word here is NORMAL_MAP, so a bump entry goes straight on to BRICK. In "OBJ 0.5 CUBE_MAP
    // SKY" the word is the blend itself and cannot be read again, so it is handed to the entry.
    char word[kWordSize];
    parser.ReadToken(word, sizeof word);
    if (std::strcmp(word, "{") != 0)
    {
        // The single form: the word read stands where a block has "{"; a
        // single bump entry reads it and goes on.
        entry(nullptr, singleHasWord ? nullptr : word);
        return;
    }
    // An empty token means the text has ended; without that test a block lacking its closing brace
    // would loop forever.
    for (;;)
    {
        char part[kWordSize];
        parser.ReadToken(part, sizeof part);
        if (std::strcmp(part, "}") == 0 || !part[0])
            return;
        entry(part, nullptr);
    }
}

// A section's object name, then its entries; entry(object, part, first word).
template <typename Entry>
void ReadObjectEntries(CEnvironment& world, CFileParser& parser, CEnvObject* filter, bool singleHasWord,
                       Entry entry)
{
    char name[kWordSize];
    parser.ReadToken(name, sizeof name);
    // A null object does not stop the reading. The entries still run and consume their words, or
    // the rest of this section would be taken for section names.
    CEnvObject* object = SelectObject(world, name, filter);
    ReadEntries(
        parser, [&](const char* part, const char* first) { entry(object, part, first); }, singleHasWord);
}

// A map kind word: the load flags of its texture, 0 for a kind that has no
// map name after it.
uint32_t ReadMapKind(CFileParser& parser)
{
    // The kind word is consumed even when it is unknown. Callers then return without reading a map
    // name, and parsing goes on with the next word.
    char kind[kWordSize];
    parser.ReadToken(kind, sizeof kind);
    if (IsWord(kind, "CUBE_MAP"))
        return LOAD_CUBE_MAP;
    if (IsWord(kind, "ENV_MAP"))
        return LOAD_PLAIN_MAP;
    return 0;
}

// In catalog build mode maps are loaded even if the device lacks the capability.
bool DeviceAllows(int32_t capability)
{
    return capability || IsCatalogBuildMode();
}
} // namespace

int32_t CEnvironment::ReadBumpEffect(CFileParser& parser, CEnvObject* filter)
{
    ReadObjectEntries(*this, parser, filter, true,
                      [&](CEnvObject* object, const char* part, const char*)
                      {
                          char map[kMapSize];
                          char word[kWordSize];
                          if (part)
                              parser.ReadToken(word, sizeof word); // "NORMAL_MAP"
                          // Read before the object is looked at, so that the parser moves past the
                          // map name for unknown objects too.
                          parser.ReadToken(map, sizeof map);
                          // Option 'c' loads the texture even when no object takes it; the
                          // reflection and detail readers have no such exception.
                          CTexturePage* texture =
                              object || IsOptionSet('c') ? LoadMap(*this, map, LOAD_NORMAL_MAP) : nullptr;
                          // The levels of the object form a chain through m_pNextLevel and share
                          // one texture. The head of the chain is passed along with every level.
                          // Without a texture the loop does not start and the levels keep what
                          // they had.
                          for (CEnvObject* level = object; level && texture; level = level->m_pNextLevel)
                              level->SetNormalMap(texture, part, object);
                      });
    return 1;
}

int32_t CEnvironment::ReadReflectEffect(CFileParser& parser, CEnvObject* filter)
{
    ReadObjectEntries(*this, parser, filter, false,
                      [&](CEnvObject* object, const char* part, const char* first)
                      {
                          float blend = 0.0f;
                          // A block entry gives the blend under its key, while the single form has
                          // it as the word already read. A word that is no number gives 0 through
                          // atof.
                          if (part)
                              parser.ReadKeyFloat("BLEND_FACTOR", &blend);
                          else if (first)
                              blend = float(std::atof(first));
                          const uint32_t flags = ReadMapKind(parser);
                          if (!flags)
                              return;
                          char map[kMapSize];
                          parser.ReadToken(map, sizeof map);
                          // The map name is already consumed here, so a missing object or
                          // capability costs the texture but not the parser's place.
                          CTexturePage* texture = object && DeviceAllows(g_EnvironmentMaps)
                                                      ? LoadMap(*this, map, flags)
                                                      : nullptr;
                          for (CEnvObject* level = object; level && texture; level = level->m_pNextLevel)
                              level->SetEnvMap(texture, blend, part);
                      });
    return 1;
}

// The filter is ignored, since this section sets a default of the glazier and not of an object. In
// "X 0.5 CUBE_MAP SKY" the first word is read and dropped, and 0.5 becomes the blend.
int32_t CEnvironment::ReadGlazierReflect(CFileParser& parser, CEnvObject*)
{
    char word[kWordSize];
    float blend = 0.0f;
    parser.ReadToken(word, sizeof word);
    parser.ReadFloat(&blend);
    const uint32_t flags = ReadMapKind(parser);
    if (!flags)
        return 1;
    char map[kMapSize];
    parser.ReadToken(map, sizeof map);
    CTexturePage* texture =
        m_pGlazier && DeviceAllows(g_EnvironmentMaps) ? LoadMap(*this, map, flags) : nullptr;
    // The default changes only when a texture was obtained; a failed load leaves the earlier
    // reflection and its blend in place.
    if (m_pGlazier && texture)
        m_pGlazier->SetDefaultReflection(texture, blend);
    return 1;
}

int32_t CEnvironment::ReadDetailEffect(CFileParser& parser, CEnvObject* filter)
{
    ReadObjectEntries(
        *this, parser, filter, false,
        [&](CEnvObject* object, const char* part, const char* first)
        {
            char modeWord[kWordSize];
            // A block names the mode after the DETAIL_MODE key; in the single form the first word
            // is the mode itself.
            if (part)
                parser.ReadKeyString("DETAIL_MODE", modeWord, sizeof modeWord);
            else
                CopySectionName(modeWord, first ? first : "", sizeof modeWord);
            // Stays null for an unknown mode word. The entry is still read to its end, and the
            // objects then get mode -1 and the page no flag.
            const DetailMode* mode = nullptr;
            for (const DetailMode& candidate : DETAIL_MODES)
                if (IsWord(modeWord, candidate.name))
                    mode = &candidate;
            float blend = 0.5f;
            // The key is asked for only in the mode that carries it, SHADERMODE_DETAILBLEND; the
            // others keep 0.5.
            if (mode && mode->blendFactor)
                parser.ReadKeyFloat("BLEND_FACTOR", &blend);
            // Read as whole integers but cut to their low byte when handed to the page: 300 would
            // arrive as 44.
            int32_t start = 0;
            int32_t range = 0;
            parser.ReadKeyInt("BLEND_START", &start);
            parser.ReadKeyInt("BLEND_RANGE", &range);
            float scaleU = 1.0f;
            float scaleV = 1.0f;
            char word[kWordSize];
            // Scale keys may come in any order or be absent, and a later one overrides an earlier
            // one: UV_SCALE 4 followed by V_SCALE 2 gives 4 and 2. The first word that is no scale
            // key ends the loop and stays in word for the test below.
            for (;;)
            {
                parser.ReadToken(word, sizeof word);
                float value = 1.0f;
                if (IsWord(word, "UV_SCALE"))
                {
                    parser.ReadFloat(&value);
                    scaleU = scaleV = value;
                }
                else if (IsWord(word, "U_SCALE"))
                    parser.ReadFloat(&scaleU);
                else if (IsWord(word, "V_SCALE"))
                    parser.ReadFloat(&scaleV);
                else
                    break;
            }
            // The word that ended the scales is already consumed, so without DETAIL_MAP the entry
            // stops here and no texture or object is touched.
            if (!IsWord(word, "DETAIL_MAP"))
                return;
            char map[kMapSize];
            parser.ReadToken(map, sizeof map);
            CTexturePage* texture =
                object && DeviceAllows(g_DetailTextures) ? LoadMap(*this, map, LOAD_PLAIN_MAP) : nullptr;
            // The file's start and range are bytes, as the page keeps them.
            if (texture)
                texture->SetOptions(uint8_t(start), uint8_t(range), mode ? mode->textureFlag : 0u);
            // Runs after SetOptions, so the page has its flags before any level refers to it.
            for (CEnvObject* level = object; level && texture; level = level->m_pNextLevel)
                level->SetDetailMap(texture, mode ? mode->id : -1, blend, scaleU, scaleV, part);
        });
    return 1;
}

// The values go nowhere; reading them keeps the parser in step. Two numbers follow RANDOM_SCALE
// and two follow RANDOM_RATE, the first of each pair read together with its key.
int32_t CEnvironment::ReadGrassEffect(CFileParser& parser, CEnvObject*)
{
    char word[kWordSize];
    float value = 0.0f;
    parser.ReadToken(word, sizeof word);
    parser.ReadKeyFloat("RANDOM_SCALE", &value);
    parser.ReadFloat(&value);
    parser.ReadKeyFloat("RANDOM_RATE", &value);
    parser.ReadFloat(&value);
    return 1;
}

int32_t CEnvironment::LoadRenderEffects(const char* fileName, CEnvObject* filter)
{
    if (!fileName)
        return 0;
    // Refuses a file that is still open further out, as when A includes B and B includes A. The
    // same file may be included twice in a row, because its name is gone from the stack after the
    // first time.
    for (int32_t i = 0; i < s_IncludeDepth; i++)
        if (strcasecmp(s_Including[i], fileName) == 0)
        {
            LogError("CEnvironment::LoadRenderEffects", "%s includes itself; the include is skipped",
                     fileName);
            return 0;
        }
    // Also the bound of s_Including: the name is stored at this index below.
    if (s_IncludeDepth >= kMaxIncludeDepth)
    {
        LogError("CEnvironment::LoadRenderEffects", "%s: includes nest deeper than %d", fileName,
                 kMaxIncludeDepth);
        return 0;
    }
    const uint32_t started = timeGetTime();
    TrackedPtr<CFileParser> parser =
        TrackedNew<CFileParser>("CEnvironment::LoadRenderEffects", MEMCAT_DEFAULT);
    if (!parser ||
        !parser->Open(fileName, CFileParser::SKIP_COMMENTS | CFileParser::QUOTES | CFileParser::UPPER_CASE))
    {
        LogInfo("CEnvironment::LoadRenderEffects", "%s: No File!", fileName);
        return 0;
    }
    if (s_IncludeDepth == 0)
        s_ReportedCount = 0;
    // Pushed after the last early return, so a refused or unopened file needs no pop. A new return
    // between here and the decrement would leave the depth too high for later loads.
    s_Including[s_IncludeDepth++] = fileName;
    char word[kWordSize];
    int32_t skipped = 0;
    char firstSkipped[kWordSize] = "";
    for (;;)
    {
        parser->ReadToken(word, sizeof word);
        // The text's end ends the sections as "REFX_END" does.
        if (!word[0])
            break;
        const int32_t id = FindIdByName(RFX_SECTIONS, word);
        if (id == RFX_END)
            break;
        // The count goes up for unknown words alone, as the left test is made first; the first
        // such word is kept for the warning.
        if (id < 0 && skipped++ == 0)
            CopySectionName(firstSkipped, word, sizeof firstSkipped);
        if (id == RFX_INCLUDE)
        {
            // The nested call opens its own parser, so this one resumes right behind the name. Its
            // result is ignored: a failed include does not fail the outer file.
            char included[kMapSize];
            parser->ReadToken(included, sizeof included);
            LoadRenderEffects(included, filter);
        }
        else if (id == RFX_CLIPBUG || id == RFX_CLIPBUG_COLOURS)
            parser->ReadToken(word, sizeof word);
        else if (id >= 0 && RFX_READERS[id])
            (this->*RFX_READERS[id])(*parser, filter);
    }
    // Must match the push above, or the recursion test would go on refusing this name.
    s_IncludeDepth--;
    // Words between sections are skipped; a file of them is damaged or no
    // render effects file at all, which is worth a word.
    if (skipped)
        LogWarning("CEnvironment::LoadRenderEffects",
                   "%s: %d words outside any section were skipped (the first: \"%s\")", fileName, skipped,
                   firstSkipped);
    LogInfo("CEnvironment::LoadRenderEffects", "%s: Done : %.2f seconds", fileName,
            double(timeGetTime() - started) * 0.001);
    return 1;
}
