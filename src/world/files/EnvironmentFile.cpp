// The environment file: the level's placed instances, their links, the
// high-level object records, the portals and the sections of the other
// managers, read once from the text in a fixed order.

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/TextScan.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "platform/time/PlatformTime.h"
#include "render/RenderDevice.h"
#include "render/RenderSettings.h"
#include "render/lights/Lights.h"
#include "render/textures/TextureManager.h"
#include "sound/SoundManager.h"
#include "world/Sky.h"
#include "world/SwitchManager.h"
#include "world/WorldParts.h"
#include "world/effects/EmitterManager.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/env/HeightMap.h"
#include "world/env/RegionManager.h"
#include "world/files/HLOPlacement.h"
#include "world/files/LoadingProgress.h"
#include "world/files/SectionText.h"
#include "world/space/RenderInfo.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

// Turns the text of one level into live objects in a CEnvironment. CEnvironment::Read reads the
// header, then passes one EnvFileRead to ReadPlacedSections and ReadManagerSections, which move a
// single shared cursor forward section by section. No table of offsets exists, so each reader has
// to consume exactly its own text even when the result is dropped, or the next one starts in the
// wrong place. The version number decides which fields and sections are expected. The first
// failure is kept in EnvFileRead and ends the read with 0.
int32_t g_EnvFileVersion = 0;

namespace
{
// Upper bound, inclusive: 106 is still read, while 107 is reported and treated as version 0.
constexpr int32_t kNewestVersion = 106;
} // namespace

// Consumes a section laid out as a word, a count and three floats per entry: a count of 2 takes
// six floats. A zero or negative count takes none. Returns 0 when the text runs out, which the
// caller turns into a refusal of the level.
int32_t SkipTracerSection(char** cursor, int32_t)
{
    char word[TEXTSCAN_WORD_SIZE];
    int32_t count = 0;
    if (!ReadSectionWord(cursor, word) || !ReadSectionInts(cursor, &count, 1))
        return 0;
    float position[3];
    for (int32_t i = 0; i < count; i++)
        if (!ReadSectionFloats(cursor, position, 3))
            return 0;
    return 1;
}

// Called without a null test from version 61 on, so it must point at a reader at all times. A
// replacement has to consume the whole section and return 0 on broken text.
int32_t (*g_pfnReadTracerSection)(char** cursor, int32_t version) = SkipTracerSection;
// Starts with all readers null. ReadManagerSections tests each one separately and skips a section
// to its end word while its reader is null, so they can be installed independently.
RoutingSectionReaders g_RoutingSectionReaders = {};

// Leaves 0 when the first word is not "Version" or the number is negative or too new. Read does
// not stop on 0: it goes on with the oldest layout, in which fields gated by a minimum version are
// absent.
void ReadEnvironmentVersion(int32_t* version, char** cursor)
{
    char word[TEXTSCAN_WORD_SIZE];
    *version = 0;
    if (!ReadSectionWord(cursor, word) || strcasecmp(word, "Version") != 0)
        return;
    ReadSectionInts(cursor, version, 1);
    if (*version > kNewestVersion || *version < 0)
    {
        LogError("ReadEnvironmentVersion",
                 "The Environemnt file appears to be corrupt or of a later vesion then can be read");
        *version = 0;
    }
}

// Reads a count and that many light indices. The full list is consumed even when there is no
// instance or the limit is reached, since the caller continues from the same cursor. Returns false
// when the text is cut short.
bool ReadInstanceLights(CEnvInstance* instance, char** cursor)
{
    SectionReader in{cursor};
    const int32_t count = in.Int();
    uint8_t kept[MAX_INSTANCE_LIGHTS];
    int32_t keptCount = 0;
    for (int32_t i = 0; i < count && in.ok; i++)
    {
        const int32_t index = in.Int();
        // Indices beyond the limit are read but not kept, so the first ones in file order win,
        // before any sorting.
        if (in.ok && keptCount < MAX_INSTANCE_LIGHTS)
            kept[keptCount++] = uint8_t(index);
    }
    if (count > MAX_INSTANCE_LIGHTS && instance)
        LogWarning(
            "ReadInstanceLights",
            "Instance \"%s\" has %d active lights. Max active lights is %d\n\nExtra lights will be removed",
            instance->GetName(), count, MAX_INSTANCE_LIGHTS);
    // Insertion sort, so that lights are added in ascending index order whatever order the file
    // has: 7, 2, 5 becomes 2, 5, 7. Duplicates stay in the list.
    for (int32_t i = 1; i < keptCount; i++)
        for (int32_t j = i; j > 0 && kept[j - 1] > kept[j]; j--)
            std::swap(kept[j - 1], kept[j]);
    for (int32_t i = 0; instance && i < keptCount; i++)
        if (kept[i] != LIGHT_NONE)
            instance->AddLight(kept[i]);
    return in.ok;
}

// Resets the record first, so anything the flags leave out keeps its default. The swap list is
// present only with RENDERINFO_SWAPS and the trailing number only with RENDERINFO_EFFECT; without
// the latter effectValue is -1.
bool ReadRenderInfo(EnvRenderInfo* record, char** cursor)
{
    SectionReader in{cursor};
    char word[TEXTSCAN_WORD_SIZE];
    *record = EnvRenderInfo{};
    in.Word(word);
    record->flags = uint32_t(in.Int());
    if (record->flags & RENDERINFO_SWAPS)
    {
        in.Word(word);
        const int32_t count = in.Int();
        for (int32_t i = 0; i < count && in.ok; i++)
        {
            char texture[TEXTSCAN_WORD_SIZE];
            char replacement[TEXTSCAN_WORD_SIZE];
            in.Name(texture);
            const float value = in.Float();
            in.Name(replacement);
            // Tested after all three fields are read, so a surplus swap is still consumed and the
            // effect value after the list is read from the right place.
            if (!in.ok || record->count >= RENDERINFO_MAX_SWAPS)
                continue;
            EnvRenderInfo::Swap& swap = record->swaps[record->count++];
            CopySectionName(swap.texture, texture, sizeof swap.texture);
            swap.value = value;
            CopySectionName(swap.replacement, replacement, sizeof swap.replacement);
        }
    }
    record->effectValue = (record->flags & RENDERINFO_EFFECT) ? in.Int() : -1;
    return in.ok;
}

// Walks the whole instance list and ignores case, so "Door" and "DOOR" count as the same name.
int32_t CountInstancesNamed(const CEnvironment* environment, const char* name)
{
    int32_t count = 0;
    for (CEnvInstance* instance = environment->m_pInstances; instance; instance = instance->m_pNext)
        count += strcasecmp(instance->GetName(), name) == 0;
    return count;
}

namespace
{
// The state of one read: the text, the version and whether a section was
// found broken.
struct EnvFileRead
{
    CEnvironment& world;
    char** cursor;
    // Start of the text, kept unmoved while the cursor advances; Refuse derives the line number
    // from the distance between the two.
    const char* start;
    const char* fileName;
    const char* title;
    int32_t version;
    // Non-zero when the level is started again. Sections whose managers keep their contents are
    // then skipped instead of loaded twice.
    int32_t replay;
    bool failed = false;

    // Logs the file, the cursor's line and the reason once; the read stops.
    void Refuse(const char* reason)
    {
        // Later refusals are usually consequences of the first, so only the first reason is
        // logged, with the line where the cursor stood then.
        if (failed)
            return;
        failed = true;
        LogError("CEnvironment::Read", "%s line %d: %s; the level is refused", fileName,
                 SectionLineOf(start, *cursor), reason);
    }
    void Step() { LoadingProgressStep(title); }
    // The program was asked to end while the level loads: the read stops.
    bool Stopped()
    {
        if (!LoadingMustStop())
            return false;
        Refuse("the program was asked to end while the level loaded");
        return true;
    }
    // The next word; refuses the level with the reason when the text has ended.
    bool Word(char* word, const char* reason)
    {
        if (ReadSectionWord(cursor, word))
            return true;
        Refuse(reason);
        return false;
    }
    // A section whose manager this engine does not keep: skipped to its end word.
    void Skip(const char* section, const char* endWord)
    {
        // Sections already announced, kept for the life of the program, so a section skipped in
        // several levels is logged once. Entries are compared by address and not by text, so
        // callers must pass string literals. With all 16 slots taken, a new name is skipped
        // without a log line.
        static const char* s_Told[16];
        bool told = false;
        for (const char*& name : s_Told)
        {
            if (name == section)
                told = true;
            if (!name && !told)
            {
                name = section;
                LogInfo("CEnvironment::Read", "the %s section of level files is skipped", section);
                told = true;
            }
            if (told)
                break;
        }
        // The skip itself happens on every call, whether or not a message was logged. A missing
        // end word refuses the level, because nothing after it could be located.
        if (!SkipSectionTo(cursor, endWord))
        {
            char reason[96];
            std::snprintf(reason, sizeof reason, "the %s section ends without \"%s\"", section, endWord);
            Refuse(reason);
        }
    }
};

// Links an instance under a parent, refusing a landscape tile under any
// other kind of object.
void LinkToParent(CEnvInstance* child, CEnvInstance* parent)
{
    const bool childIsLandscape = child->m_pObject && child->m_pObject->m_Type == OTYPE_LANDSCAPE;
    const bool parentIsLandscape = parent->m_pObject && parent->m_pObject->m_Type == OTYPE_LANDSCAPE;
    // Only a landscape child under a non-landscape parent is turned away: it is detached and left
    // unlinked. A landscape tile may hang under another tile, and other objects may hang under
    // anything.
    if (childIsLandscape && !parentIsLandscape)
    {
        LogWarning(
            "CEnvironment::Read",
            "Landscape tile \"%s\" is wrongly linked. Attempting to fix.\nPlease check this when loading "
            "completes.",
            child->GetName());
        child->Detach();
        return;
    }
    parent->AttachChild(child);
}

// The child is named by its name's key, as instances are in messages; the
// parent, which was not found, by the name the file gives.
void ReportMissingParent(const CEnvInstance* child, const char* parent)
{
    LogError("CEnvironment::Read",
             "Unable to find parent\n\nObject \"%s\"\nParent \"%s\"\n\nSetting parent to \"Root\"",
             child->GetName(), parent);
}

// Holds the fixed part of a record until it has been read completely, so a record cut short there
// creates no instance. The initial values stand for fields that older versions lack, such as a
// scale of 1 before version 37.
struct InstanceRecord
{
    uint32_t flags = 0;
    uint32_t flags2 = 0;
    int32_t kind = 0;
    char name[TEXTSCAN_WORD_SIZE];
    char parent[TEXTSCAN_WORD_SIZE];
    int32_t objectType = 0;
    char objectName[TEXTSCAN_WORD_SIZE];
    char texture[TEXTSCAN_WORD_SIZE];
    FVEC3 position;
    FVEC3 rotation;
    FVEC3 scale{1, 1, 1};
    int32_t values[2] = {0, 0};
};

// Looks for an object already loaded under that file name before loading it, so repeated
// placements share one object. Returns null for a missing object or a type that is not placed this
// way. The object is handed back separately because ReadTrailer needs its type even when no
// instance was made.
CEnvInstance* MakeInstance(EnvFileRead& r, const InstanceRecord& record, CEnvObject** outObject)
{
    CEnvironment& world = r.world;
    CEnvObject* object = world.FindObjectByFileName(record.objectName);
    if (!object)
        object = world.LoadEvoObject(record.objectType, record.objectName);
    *outObject = object;
    if (!object)
    {
        LogError("CEnvironment::Read",
                 "Unable to find object\n\nInstance \"%s\"\nObject \"%s\"\n\nObject will be removed",
                 record.name, record.objectName);
        return nullptr;
    }
    switch (object->m_Type)
    {
    case OTYPE_ENV:
    case OTYPE_VERTEXANIM:
        return world.CreateInstance(record.name, object, &record.scale, record.position, record.rotation,
                                    record.kind, 0);
    case OTYPE_TRANSFORMANIM:
        return world.CreateAnimInstance(record.name, object, &record.scale, record.position, record.rotation,
                                        record.kind, 0);
    case OTYPE_LANDSCAPE:
        // Landscape tiles always get 11 here; the kind given in the record is ignored for them.
        return world.CreateInstance(record.name, object, &record.scale, record.position, record.rotation, 11,
                                    0);
    default:
        return nullptr;
    }
}

void ApplyInstanceFields(EnvFileRead& r, CEnvInstance* instance, const InstanceRecord& record)
{
    // Added to the bits set during creation, whereas m_Flags2 below is overwritten.
    instance->m_Flags |= record.flags;
    instance->m_Flags2 = record.flags2;
    // Bit 0x1 takes precedence over 0x4, and 0x8 is independent of both. A flags2 of 0xD therefore
    // adds 2 and 8 to m_RenderByte, not 4.
    if (record.flags2 & 0x1)
        instance->m_RenderByte |= 2;
    else if (record.flags2 & 0x4)
        instance->m_RenderByte |= 4;
    if (record.flags2 & 0x8)
        instance->m_RenderByte |= 8;
    instance->m_RenderValues[0] = int16_t(record.values[0]);
    instance->m_RenderValues[1] = int16_t(record.values[1]);
    // "NOTEXTURE" is the file's way of saying no override, and also what versions before 49 get;
    // the instance's texture is then left as it is.
    if (strcasecmp(record.texture, "NOTEXTURE") != 0 && r.world.m_pTextures)
        instance->m_pTexture = r.world.m_pTextures->AddTexture(record.texture, 0);
}

// The damage block into a record; objects it names are found or loaded.
bool ReadDamageBlock(EnvFileRead& r, EnvDamageRecord& damage)
{
    SectionReader in{r.cursor};
    const int32_t v = r.version;
    damage = EnvDamageRecord{};
    damage.health = in.Float();
    damage.armour = v >= 102 ? in.Float() : 0.0f;
    damage.debrisCount = in.Int();
    char name[TEXTSCAN_WORD_SIZE];
    in.Name(name);
    // An empty name means no debris object. For the destroyed object below, "__NULL__" means the
    // same.
    if (in.ok && name[0])
        damage.debrisObject = r.world.FindOrLoadObject(-1, name, 1, nullptr);
    if (v >= 101)
    {
        in.Name(name);
        if (in.ok && name[0] && std::strcmp(name, "__NULL__") != 0)
            damage.destroyedObject = r.world.FindOrLoadObject(-1, name, 1, nullptr);
    }
    damage.explosionDamage = in.Float();
    damage.explosionRadius = in.Float();
    damage.explosionKind = v >= 102 ? in.Int() : 0;
    damage.light = 255;
    damage.soundEnvironmentOff = damage.soundEnvironmentOn = -1;
    if (v >= 59)
    {
        damage.light = uint8_t(in.Int());
        damage.soundEnvironmentOff = in.Int();
        damage.soundEnvironmentOn = in.Int();
    }
    damage.emitterToStop = damage.emitterToStart = 255;
    if (v >= 103)
    {
        damage.emitterToStop = uint8_t(in.Int());
        damage.emitterToStart = uint8_t(in.Int());
    }
    return in.ok;
}

// The trailer of a record by its leading word and its object's type.
bool ReadTrailer(EnvFileRead& r, const char* leading, CEnvObject* object, CEnvInstance* instance)
{
    SectionReader in{r.cursor};
    char text[TEXTSCAN_WORD_SIZE];
    const bool anmi = std::strcmp(leading, "ANMI") == 0;
    const bool vami = std::strcmp(leading, "VAMI") == 0;
    // A missing object counts as type -1 and is handled like a static one, so the trailer
    // announced by the leading word is still consumed and the next record starts in the right
    // place.
    const int32_t type = object ? object->m_Type : -1;
    if (type == -1 || type == OTYPE_ENV || type == OTYPE_LANDSCAPE)
    {
        if (anmi)
            in.Name(text);
        else if (vami)
            in.Float();
    }
    else if (type == OTYPE_VERTEXANIM && vami)
    {
        const float value = in.Float();
        if (instance)
            instance->SetVertexAnimParam(value);
    }
    else if (type == OTYPE_TRANSFORMANIM && anmi)
        // The animation is started by the animation system when the level's
        // animations are bound; the name is consumed here.
        in.Name(text);
    return in.ok;
}

// Reads one record whose leading word the caller has already taken. Helpers such as
// ReadDamageBlock make their own reader over the same cursor, so this reader carries on where they
// stopped. When no instance could be made, the rest of the record is still read and its values
// dropped; false means only that the text was cut short.
bool ReadInstanceRecord(EnvFileRead& r, const char* leading)
{
    const int32_t v = r.version;
    SectionReader in{r.cursor};
    InstanceRecord record;
    if (v >= 10)
    {
        record.flags = uint32_t(in.Int());
        // Files before version 79 have the top two flag bits cleared: 0xC0000001 becomes
        // 0x00000001.
        if (v < 79)
            record.flags &= ~0xC0000000u;
    }
    if (v >= 89)
        record.flags2 = uint32_t(in.Int());
    if (v >= 1)
        record.kind = in.Int();
    in.Name(record.name);
    // "Root" means no parent. From version 79 the record names none, and parents come from the
    // link sections instead.
    std::strcpy(record.parent, "Root");
    if (v < 79)
        in.Name(record.parent);
    record.objectType = in.Int();
    in.Name(record.objectName);
    std::strcpy(record.texture, "NOTEXTURE");
    if (v >= 49)
        in.Name(record.texture);
    in.Floats(&record.position.x, 3);
    in.Floats(&record.rotation.x, 3);
    if (v >= 37)
        in.Floats(&record.scale.x, 3);
    if (v >= 67)
    {
        record.values[0] = in.Int();
        record.values[1] = in.Int();
    }
    // One test covers the whole fixed part, before anything is created in the world.
    if (!in.ok)
        return false;

    CEnvObject* object = nullptr;
    CEnvInstance* instance = MakeInstance(r, record, &object);
    if (instance)
        ApplyInstanceFields(r, instance, record);
    // Whether the block is present depends on the record's flag, not on the instance, so it is
    // read even when creation failed.
    if (v >= 51 && (record.flags & EIFLAG_DAMAGEABLE))
    {
        EnvDamageRecord damage;
        if (!ReadDamageBlock(r, damage))
            return false;
        if (instance && instance->MakeDamagable() && instance->m_pDamage)
        {
            *instance->m_pDamage = damage;
            instance->SetDamageCallback(EnvInstanceDamageHandler);
        }
    }
    // The value is not used, but it has to be consumed because the light count follows it.
    if (v >= 86)
        in.Int();
    if (!ReadInstanceLights(instance, r.cursor))
        return false;
    const int32_t vegetation = v >= 52 ? in.Int() : -1;
    // The value exists in the text only when both the version and the flag allow it; otherwise
    // effectValue is -1 and the instance's render effect is left alone.
    const bool effect = v >= 64 && (record.flags & EIFLAG_RENDER_EFFECT);
    const int32_t effectValue = effect ? in.Int() : -1;
    // Before version 64 a record with both flags has no render block.
    const bool block =
        (record.flags & EIFLAG_TEXTURE_SWAPS) && !(v < 64 && (record.flags & EIFLAG_RENDER_EFFECT));
    EnvRenderInfo info;
    if (block && !ReadRenderInfo(&info, r.cursor))
        return false;
    if (!in.ok)
        return false;
    if (instance)
    {
        instance->m_VegetationIndex = vegetation;
        if (effect)
        {
            instance->m_RenderEffect[0] = 25;
            instance->m_RenderEffect[1] = effectValue;
        }
        if (block)
        {
            instance->InitRenderInfo(info);
            if (effect)
                instance->m_Flags |= EIFLAG_TEXTURE_SWAPS;
        }
        // The parent is looked up at once, so it is found only if it is already in the world, as
        // when its record came earlier in the file. A parent that is not found is logged and the
        // instance stays unlinked.
        if (v < 79 && std::strcmp(record.parent, "Root") != 0)
        {
            if (CEnvInstance* parent = r.world.FindInstance(record.parent))
                LinkToParent(instance, parent);
            else
                ReportMissingParent(instance, record.parent);
        }
    }
    return ReadTrailer(r, leading, object, instance);
}

// Makes the invisible instance that crawling units collide with.
void MakeCrawlInstance(CEnvironment& world)
{
    CEnvObject* object = world.FindObjectByFileName("InvisPoly");
    if (!object)
        object = world.LoadEvoObject(OTYPE_ENV, "InvisPoly");
    world.m_pCrawlInstance = nullptr;
    if (!object)
    {
        LogError("CEnvironment::Read",
                 "the crawl object \"InvisPoly\" cannot be loaded; the level has no crawl "
                 "instance");
        return;
    }
    const FVEC3 one(1, 1, 1);
    CEnvInstance* crawl = world.CreateInstance("InvisPolyForCrawling", object, &one, one, one, 0, 0);
    if (!crawl)
        return;
    world.m_pCrawlInstance = crawl;
    // Assigned, not added, so flags set by CreateInstance are replaced.
    crawl->m_Flags = EIFLAG_CRAWL;
    crawl->m_State = EISTATE_MOVABLE;
    crawl->SetCollidable(0, 0);
    crawl->SetVisible(0, 0);
}

// A link section: records of child, parent and transform mode until
// "ENDPCLINKS", whose first word is in word. The next word follows in word.
bool ReadLinkSection(EnvFileRead& r, char* word, bool second, bool readNext)
{
    const CEnvInstance* lastReported = nullptr;
    // Needed beside lastReported because a missing parent is null too: without it, the first
    // missing child under a missing parent would match the initial null and go unreported.
    bool reported = false;
    while (std::strcmp(word, "ENDPCLINKS") != 0)
    {
        if (r.Stopped())
            return false;
        SectionReader in{r.cursor};
        char parentName[TEXTSCAN_WORD_SIZE];
        in.Word(parentName);
        const int32_t mode = in.Int();
        if (!in.ok)
        {
            r.Refuse("the link section ends without \"ENDPCLINKS\"");
            return false;
        }
        CEnvInstance* child = r.world.FindInstance(word);
        CEnvInstance* parent = r.world.FindInstance(parentName);
        if (!child)
        {
            // Reported once for each parent in a row, a missing parent counting as one.
            if (!second && (!reported || parent != lastReported))
            {
                LogError("CEnvironment::Read",
                         "Unable to find child Object.\n\nLandscape zone in need of replacement?.\n\nChild "
                         "\"%s\"\nParent \"%s\"",
                         word, parentName);
                reported = true;
                lastReported = parent;
            }
        }
        else
        {
            if (parent)
                LinkToParent(child, parent);
            else
                ReportMissingParent(child, parentName);
            child->SetTransformMode(mode, 0);
            if (mode != 0)
            {
                // An instance with a world pose has its position and facing re-expressed in the
                // parent's space, so that it stays where it was once its transform depends on the
                // parent. The rotation goes through a direction vector and back to angles, because
                // the inverse transform works on vectors.
                if (second && parent && (child->m_Flags & EIFLAG_WORLD_POSE))
                {
                    FVEC3 direction, position, local, localDirection, angles;
                    DirectionFromAngles(child->m_Rotation, direction);
                    position = child->m_LocalPosition;
                    parent->InverseTransformPoint(nullptr, position, local);
                    parent->InverseTransformVector(nullptr, direction, localDirection);
                    GetDirectionAngles(localDirection, angles);
                    child->SetRotation(angles);
                    child->SetPosition(local, 1);
                }
                // Done after the mode and any converted pose are set, so that the matrix is built
                // from the final values.
                child->UpdateMatrix();
            }
        }
        if (!r.Word(word, "the link section ends without \"ENDPCLINKS\""))
            return false;
    }
    // The word after the end word becomes the first word of the next section, so it is fetched
    // here only for callers that continue with a word.
    return !readNext || r.Word(word, "the file ends after the link section");
}

// One object section: records until the end word, the first leading word in word.
bool ReadObjectSection(EnvFileRead& r, char* word, const char* endWord, int32_t names, int32_t allVariants,
                       HLOFactoryCallback factory)
{
    char reason[96];
    std::snprintf(reason, sizeof reason, "the object section ends without \"%s\"", endWord);
    while (std::strcmp(word, endWord) != 0)
    {
        r.Step();
        if (r.Stopped())
            return false;
        bool whole = true;
        // Position just behind the leading word, to which the catalog reads below return.
        char* const record = *r.cursor;
        ReadHLOPlacement(&r.world, r.cursor, factory, names, allVariants, &whole);
        if (!whole)
        {
            r.Refuse(reason);
            return false;
        }
        // Building the catalog, a record naming an object per variant is read
        // again for each other variant, so that every variant's objects reach
        // the catalog; what those reads make is kept apart from the level.
        if (names == HLO_VARIANTS && IsCatalogBuildMode())
        {
            // The rereads move the cursor and change m_Variant, so both are saved and put back;
            // otherwise the next word would come from the wrong place and later records would use
            // the wrong variant. With variant 1 current, the loop reads for 0 and then from 2
            // upwards.
            char* const after = *r.cursor;
            const int32_t variant = r.world.m_Variant;
            for (int32_t other = 0; other < HLO_VARIANTS; other++)
            {
                if (other == variant)
                    continue;
                *r.cursor = record;
                r.world.m_Variant = other;
                r.world.SetExtraLoad(1);
                ReadHLOPlacement(&r.world, r.cursor, factory, names, allVariants, nullptr);
                r.world.SetExtraLoad(0);
            }
            r.world.m_Variant = variant;
            *r.cursor = after;
        }
        if (!r.Word(word, reason))
            return false;
    }
    return true;
}

// Reads the node list that files before version 17 carry, storing each point as three packed
// floats of 12 bytes.
bool ReadLegacyNodes(EnvFileRead& r)
{
    CEnvironment& world = r.world;
    SectionReader in{r.cursor};
    const int32_t count = in.Int();
    TrackedDeleteArray("CEnvironment::Read", world.m_pLegacyNodes);
    world.m_LegacyNodeCount = 0;
    // Bounds the count by the text that is left before allocating: three numbers need at least six
    // characters with their separators, so 60 remaining characters allow at most 11 nodes. A
    // larger count leaves m_LegacyNodeCount at 0, and the points are then read without being
    // stored.
    if (count > 0 && size_t(count) <= std::strlen(*r.cursor) / 6 + 1)
    {
        world.m_pLegacyNodes =
            TrackedNewArray<uint8_t>("CEnvironment::Read", MEMCAT_DEFAULT, size_t(count) * 12).release();
        if (world.m_pLegacyNodes)
            world.m_LegacyNodeCount = count;
    }
    char word[TEXTSCAN_WORD_SIZE];
    int32_t filled = 0;
    if (!r.Word(word, "the node section ends without \"ENDN\""))
        return false;
    while (std::strcmp(word, "ENDN") != 0)
    {
        if (r.Stopped())
            return false;
        float point[3];
        if (!ReadSectionFloats(r.cursor, point, 3))
        {
            r.Refuse("the node section ends without \"ENDN\"");
            return false;
        }
        // Points beyond the announced count are consumed but not written, which keeps the copy
        // inside the array.
        if (filled < world.m_LegacyNodeCount)
            std::memcpy(world.m_pLegacyNodes + size_t(filled++) * 12, point, 12);
        if (!r.Word(word, "the node section ends without \"ENDN\""))
            return false;
    }
    return true;
}

bool ReadTailSettings(EnvFileRead& r)
{
    const int32_t v = r.version;
    SectionReader in{r.cursor};
    char word[TEXTSCAN_WORD_SIZE];
    if (v >= 80)
    {
        in.Word(word);
        float f[4];
        int32_t n[4];
        float g[2];
        in.Floats(f, 4);
        for (int32_t& value : n)
            value = in.Int();
        in.Floats(g, 2);
        // The file's order differs from the array's. The first four floats go to slots 4, 5, 2, 3,
        // the four integers to 8, 9, 6, 7 and the last two floats to 0 and 1. Before version 80
        // the array is left untouched.
        float* slot = r.world.m_TexCoordAnim;
        slot[4] = f[0];
        slot[5] = f[1];
        slot[2] = f[2];
        slot[3] = f[3];
        slot[8] = float(n[0]);
        slot[9] = float(n[1]);
        slot[6] = float(n[2]);
        slot[7] = float(n[3]);
        slot[0] = g[0];
        slot[1] = g[1];
    }
    if (v >= 81)
    {
        // Read only to move past them; the values are dropped.
        float ignored[24];
        in.Floats(ignored, 24);
    }
    if (!in.ok)
    {
        r.Refuse("the texture animation settings are cut short");
        return false;
    }
    if (v >= 86)
        CEnvironment::ReadNamedCounts(r.cursor, r.fileName);
    if (v >= 105)
    {
        if (r.world.m_pDevice)
            r.world.m_pDevice->GetRenderSettings().Read(r.cursor);
        else
        {
            // Without a device the settings go into a temporary object, so the same text is
            // consumed either way.
            CRenderSettings unused;
            unused.Read(r.cursor);
        }
    }
    return true;
}

// The order of the calls is the order of the sections in the file and cannot be changed. A manager
// that is absent does not remove its section from the text, hence the many skips.
bool ReadManagerSections(EnvFileRead& r)
{
    CEnvironment& world = r.world;
    const int32_t v = r.version;
    if (world.m_pLights)
    {
        if (!world.m_pLights->Read(const_cast<const char**>(r.cursor), uint32_t(v)))
        {
            r.Refuse("the light sections are broken or end without \"ENDL\"");
            return false;
        }
    }
    else
        r.Skip("lights", "ENDL");
    r.Step();
    if (v < 17 && !ReadLegacyNodes(r))
        return false;
    r.Step();
    // A replay keeps the sound environments of the level's first start (the
    // level's end purges them only when it is not restarted): read again
    // they would be added a second time, until the manager's fifty are full.
    if (g_pSoundManager && !r.replay)
        g_pSoundManager->ReadSoundEnvironments(r.cursor);
    else
        r.Skip("sound environments", "ENDENVS");
    r.Step();
    const RoutingSectionReaders& routing = g_RoutingSectionReaders;
    if (!routing.waypoints)
        r.Skip("waypoints", "ENDWAYPTS");
    else if (!routing.waypoints(r.cursor, v, r.replay))
        r.Refuse("the waypoint section is broken or ends without \"ENDWAYPTS\"");
    // A refusal above does not return at once, so each following section tests r.failed before
    // reading on from a cursor that may stand anywhere. The collected result is checked after the
    // route markers.
    if (v >= 92 && !r.failed)
    {
        if (!routing.coverPoints)
            r.Skip("cover points", "ENDCOVERPOINTS");
        else if (!routing.coverPoints(r.cursor, v))
            r.Refuse("the cover point section is broken or ends without \"ENDCOVERPOINTS\"");
    }
    r.Step();
    // The flag comes from the file header; with it set, no route marker section is expected and
    // nothing is skipped.
    if (v >= 11 && !(world.m_EnvFlags & ENVFLAG_NO_ROUTE_MARKERS) && !r.failed)
    {
        if (!routing.routeMarkers)
            r.Skip("route markers", "ENDMARKERS");
        else if (!routing.routeMarkers(r.cursor, v))
            r.Refuse("the route marker section is broken or ends without \"ENDMARKERS\"");
    }
    if (r.failed)
        return false;
    if (v >= 8)
    {
        // Local managers stand in when the global ones do not exist: their Read consumes the
        // section, and the contents vanish at the end of the block.
        CRegionManager localRegions;
        CRegionManager* regions = g_pRegionManager ? g_pRegionManager : &localRegions;
        if (!regions->Read(r.cursor))
        {
            r.Refuse("the regions section is cut short");
            return false;
        }
        CSwitchManager localSwitches;
        CSwitchManager* switches = g_pSwitchManager ? g_pSwitchManager : &localSwitches;
        if (!switches->Read(r.cursor, v))
        {
            r.Refuse("the switches section is cut short");
            return false;
        }
    }
    r.Step();
    if (world.m_pSky)
        world.m_pSky->ReadAndApply(r.cursor, v);
    if (v >= 34)
    {
        // On a replay the existing glass is reset and the section passed over, instead of creating
        // the geometry and reading the panes again.
        if (r.replay || !world.m_pGlazier)
        {
            if (world.m_pGlazier)
                world.m_pGlazier->ResetForReplay();
            r.Skip("glass", "</GLAZIER>");
        }
        else
        {
            world.m_pGlazier->CreateGeometry();
            if (!world.m_pGlazier->Read(r.cursor, v))
                r.Refuse("the glass section is broken or ends without \"</GLAZIER>\"");
        }
    }
    if (v >= 38 && !r.failed)
    {
        if (!g_pEmitterManager)
            r.Skip("emitters", "</EMIT>");
        else if (!g_pEmitterManager->Read(r.cursor, v))
            r.Refuse("the emitter section is broken or ends without \"</EMIT>\"");
    }
    r.Step();
    if (v >= 52 && !r.failed)
    {
        // Created on first need and kept in the world. The density is set before Read so that it
        // is in force while the vegetation is read.
        if (!world.m_pShrubbery)
            world.m_pShrubbery = TrackedNew<CShrubbery>("CEnvironment::Read", MEMCAT_DEFAULT).release();
        // The device setting "ShrubLevel" halves the vegetation.
        if (world.m_pShrubbery && world.m_pDevice && world.m_pDevice->m_ShrubSwitch)
            world.m_pShrubbery->SetDensity(0.5f);
        if (!world.m_pShrubbery || !world.m_pShrubbery->Read(r.cursor, v))
            r.Refuse("the vegetation section is broken or ends without \"ENDGARDEN\"");
    }
    if (r.failed)
        return false;
    if (v >= 61 && !g_pfnReadTracerSection(r.cursor, v))
    {
        r.Refuse("the tracer section is broken");
        return false;
    }
    return ReadTailSettings(r);
}

// Order matters here: instances must exist before links can name them, and the first links must be
// made before zones are created, since only instances without a parent get one.
bool ReadPlacedSections(EnvFileRead& r, HLOFactoryCallback factory)
{
    CEnvironment& world = r.world;
    const int32_t v = r.version;
    char word[TEXTSCAN_WORD_SIZE];
    if (!r.Word(word, "the instance section ends without \"ENDI\""))
        return false;
    while (std::strcmp(word, "ENDI") != 0)
    {
        if (r.Stopped())
            return false;
        if (!ReadInstanceRecord(r, word))
        {
            r.Refuse("an instance record is cut short");
            return false;
        }
        if (!r.Word(word, "the instance section ends without \"ENDI\""))
            return false;
    }
    MakeCrawlInstance(world);
    // From version 79 this word is the first child's name or "ENDPCLINKS"; in older files it
    // already belongs to the "HLOX" section.
    if (!r.Word(word, "the file ends after the instance section"))
        return false;
    if (v >= 79 && !ReadLinkSection(r, word, false, true))
        return false;
    // Computed before the zones are created and once more at the end of Read, because later
    // sections can still move instances.
    world.ComputeWorldBounds();
    for (CEnvInstance* instance = world.m_pInstances; instance; instance = instance->m_pNext)
        if (!instance->m_pParent)
            instance->CreateZone();
    if (v >= 96)
    {
        if (!ReadObjectSection(r, word, "HLOUX", 2, 1, factory) ||
            !r.Word(word, "the file ends after the object sections"))
            return false;
    }
    if (!ReadObjectSection(r, word, "HLOX", 0, 0, factory))
        return false;
    if (v >= 87)
    {
        if (!r.Word(word, "the file ends after the object sections") ||
            !ReadObjectSection(r, word, "HLOSX", 4, 0, factory))
            return false;
    }
    if (v >= 79)
    {
        // Follows the object sections, so names are looked up in the world as those sections left
        // it.
        if (!r.Word(word, "the file ends before the second link section") ||
            !ReadLinkSection(r, word, true, false))
            return false;
    }
    if (!world.ReadPortals(r.cursor, v, r.title))
    {
        // ReadPortals gives the same result for an interrupted load and for broken text, so the
        // stop request is asked again to log the right reason.
        r.Refuse(LoadingMustStop() ? "the program was asked to end while the level loaded"
                                   : "the portal section ends without \"ENDP\"");
        return false;
    }
    return true;
}
} // namespace

// Needs text that starts at *cursor and has its terminating zero at end; anything else returns 0
// before the world is touched. Returns 1 only when every section was read. After a later failure
// the final steps are left out, but what was already placed is not removed here.
int32_t CEnvironment::Read(char** cursor, const char* end, HLOFactoryCallback factory,
                           LoadingProgressFn progress, HLONameOverrideHook hook, int32_t replay)
{
    const char* fileName = GetLevelFileName("env");
    if (!cursor || !*cursor || !end || end < *cursor || *end != '\0')
    {
        LogError("CEnvironment::Read", "%s: no text to read", fileName);
        return 0;
    }
    const uint32_t started = timeGetTime();
    ClearLevelPlacements();
    // In force only during this read; it is cleared below on success and failure alike.
    SetHLONameOverride(hook);
    // Takes the start of the text before the version is read, so that reported line numbers count
    // from the top.
    EnvFileRead r{*this, cursor, *cursor, fileName, "", 0, replay};
    ReadEnvironmentVersion(&g_EnvFileVersion, cursor);
    r.version = g_EnvFileVersion;
    // Static, so the pointer stored in r.title and given to the progress display stays valid after
    // this function returns; the next read overwrites it.
    static char s_Title[TEXTSCAN_WORD_SIZE];
    s_Title[0] = '\0';
    SectionReader in{cursor};
    if (r.version >= 45)
        in.Name(s_Title);
    r.title = s_Title;
    int32_t expected = m_ExpectedLoadingSteps;
    if (r.version >= 46)
    {
        // Consumed even when the caller has set its own number of steps. Only -1 in
        // m_ExpectedLoadingSteps lets the file's number through.
        const int32_t fromFile = in.Int();
        if (expected == -1)
            expected = fromFile;
    }
    BeginLoadingProgress(progress, expected);
    r.Step();
    m_EnvFlags = r.version >= 48 ? uint32_t(in.Int()) : 0;
    // One test for title, step count and flags together. A cut header skips the sections but still
    // passes through the clean-up at the end.
    if (!in.ok)
        r.Refuse("the header is cut short");
    bool read = !r.failed && ReadPlacedSections(r, factory) && ReadManagerSections(r);
    if (read)
    {
        r.Step();
        ComputeWorldBounds();
        CreateAnimationArray();
        // The zones are listed before the level start builds or reads their octrees.
        RemoveOcTrees();
        BuildZoneList();
        if (m_pLights)
            m_pLights->CreateStandardLights();
        // A replay keeps the height map it has. Otherwise the old one is replaced, and a map that
        // fails to load is deleted without failing the level.
        if (!replay)
        {
            TrackedDelete("CEnvironment::Read", m_pHeightMap);
            m_pHeightMap = TrackedNew<CHeightMap>("CEnvironment::Read", MEMCAT_DEFAULT).release();
            if (m_pHeightMap && !m_pHeightMap->Load())
                TrackedDelete("CEnvironment::Read", m_pHeightMap);
        }
    }
    EndLoadingProgress();
    SetHLONameOverride(nullptr);
    // Back to "use the file's number", so a value set by the caller serves for one read only.
    m_ExpectedLoadingSteps = -1;
    // Milliseconds to seconds: a difference of 2500 is logged as 2.50. The unsigned subtraction
    // stays right when the timer wraps around during the load.
    LogInfo("CEnvironment::Read", "Environment took %.2f seconds to load",
            double(timeGetTime() - started) * 0.001);
    return read ? 1 : 0;
}
