/*
 * Turns one text record of the environment file into an HLOPlacement, finds or loads the objects
 * it names and passes the result to a factory callback. The values are read strictly in text
 * order, with the file version deciding which of them are present; a value that is not kept still
 * has to be read, or every later one shifts. The main object and the connector objects are
 * resolved only once the whole record has been read. Finished records are collected in one shared
 * list, and an optional hook may replace the chosen object name before it is looked up.
 */
#include "world/files/HLOPlacement.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/TextScan.h"
#include "Tessaro3/Core/NameKey.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/files/SectionText.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{
// Built at the first call, so the list exists however early another static initialiser asks for
// it.
HLOPlacementList& Placements()
{
    static HLOPlacementList s_List{OwnedAllocator<HLOPlacement>("ReadHLOPlacement")};
    return s_List;
}

HLONameOverrideHook s_pfnNameOverride = nullptr;

const char* const NON_STATED_CONNECTOR_OBJECTS[] = {"US_HELMET_CAMO",
                                                    "USCOMMANDER_HAT",
                                                    "UK_CAP_GREEN",
                                                    "UK_HAT_CAMO",
                                                    "UK_WOOLLYHAT",
                                                    "UK_SHEMAGH04_BLACKWHITE",
                                                    "UK_BACKPACKMEDIUM",
                                                    "Zeb_RADIOPACK",
                                                    "Zeb_HEAD_MIC_FACE",
                                                    "Zeb_DELTA_GOGGLES_HEAD",
                                                    "Zeb_DELTA_HELMET_HAT",
                                                    "Zeb_DELTA_HELMET_W_GOGGLES_HAT",
                                                    "Zeb_HIPHOLSTER_HIPR",
                                                    "Zeb_WATER_BOTTLE_SPINE2",
                                                    "Zeb_CT_GAS_MASK_HEAD",
                                                    "Zeb_BACKPACK_BLACK",
                                                    "Zeb_SATCHEL_HIP",
                                                    "Zeb_POUCH_HIPL",
                                                    "Zeb_POUCHES_HIPL",
                                                    "Zeb_POUCH_SPINE2L",
                                                    "Zeb_AMMOPOUCH_SPINE2",
                                                    "Zeb_AMMOPOUCH_HIPL",
                                                    "Zeb_BOMB_DISPOSAL_HELMET",
                                                    "Zeb_SAS_HAT_CAMO_LIGHT",
                                                    "Zeb_SAS_HIPHOLSTER_HIPR",
                                                    "Zeb_SAS_HELMET_CAMO_GOGGLES",
                                                    "IR_HELMET_FLAG",
                                                    "IR_HELMET_WEBBING",
                                                    "IR_HELMET_GREEN",
                                                    "IR_HELMET_SANDY",
                                                    "IR_SHEMAGH04_SANDY",
                                                    "IR_SHEMAGH03_BLACKWHITE",
                                                    "IR_BERET_BLACK",
                                                    "IR_TANKDRIVERHAT",
                                                    "IR_BACKPACK_PLAIN",
                                                    "IR_BACKPACKLARGE",
                                                    "IR_BACKPACKMEDIUM",
                                                    "IR_MOUSTACHE01",
                                                    "IR_MOUSTACHE02",
                                                    "IR_BEARD01",
                                                    "IR_BEARD02",
                                                    "IR_BEARD03",
                                                    "IR_BOTTLEPOUCH",
                                                    "IR_HIPHOLSTER",
                                                    "IR_AMMOPOUCH01",
                                                    "IR_GLASSES",
                                                    "IR_BEARD_GLASSES_HAIR",
                                                    "AN_NIGHTVISIONGOGGLES",
                                                    "AN_SUNGLASSES",
                                                    "AN_SPECTACLES",
                                                    "AN_BEARD_01",
                                                    "AN_BEARD_02",
                                                    "AN_CIG",
                                                    "AN_SUNGLASSES_CIG",
                                                    "AN_SUNGLASSES_CIGAR",
                                                    "AN_BEARD_01_CIG",
                                                    "AN_BEARD_02_CIG",
                                                    "AN_SUNGLASSES_BEARD_02",
                                                    "AN_SUNGLASSES_CIG_BEARD_02",
                                                    "SHEMAGH_BLACK_DUSTY01_HEAD",
                                                    "IR_SHEMAGH_REDANDWHITE",
                                                    "Zeb_IR_FRONTPOUCHES_SPINE1",
                                                    "Zeb_IR_LITTLEPOUCH_SPINE2",
                                                    "Zeb_IR_LARGE_POUCH_HIPL",
                                                    "Zeb_IR_AMMOPOUCHES_SPINE2R",
                                                    "Zeb_IR_POUCHES_SPINE2L"};
// Adding or removing a name means changing this count too, so a lost or extra entry does not
// compile.
static_assert(sizeof(NON_STATED_CONNECTOR_OBJECTS) / sizeof(NON_STATED_CONNECTOR_OBJECTS[0]) == 66);

// The names are compared case-blind: the record's name arrives upper-cased
// and the table keeps the names in their own case.
bool IsNonStatedConnectorObject(const char* name)
{
    const uint32_t key = HashStringNoCase(name);
    for (const char* entry : NON_STATED_CONNECTOR_OBJECTS)
        if (HashStringNoCase(entry) == key)
            return true;
    return false;
}

// Works in place up to the terminating zero; the cast keeps toupper defined for bytes above 127,
// which a signed char would pass as negative values.
void UpperCase(char* text)
{
    for (; *text; text++)
        *text = char(std::toupper(static_cast<unsigned char>(*text)));
}

// The word is scanned into a full-size buffer first, since Name takes no size, and only then
// copied to a field that may be as short as 35 bytes.
void ReadName(SectionReader& in, char* out, size_t size)
{
    char word[TEXTSCAN_WORD_SIZE];
    in.Name(word);
    CopySectionName(out, word, size);
}

// Reads the block present from version 19. The steps follow the order of the text, not of the
// versions: the name added at 94 stands before the one added at 40, so the branches cannot be
// sorted by version number.
void ReadBlock19(SectionReader& in, CEnvironment* environment, int32_t v, HLOPlacement& p)
{
    in.Floats(p.blockFloats, 5);
    p.blockInt = in.Int();
    if (v >= 25)
    {
        p.blockFloat25 = in.Float();
        p.blockInt25 = in.Int();
    }
    if (v >= 36)
        p.blockInt36 = in.Int();
    if (v >= 39)
        p.blockInt39 = in.Int();
    if (v >= 42)
    {
        p.blockInts42[0] = in.Int();
        p.blockInts42[1] = in.Int();
    }
    if (v >= 94)
    {
        // The name is kept only as the hash of an instance the environment can find now; an
        // unknown name gives 0 and is not an error.
        char name[TEXTSCAN_WORD_SIZE];
        in.Name(name);
        CEnvInstance* instance = environment->FindInstance(name);
        p.blockInstanceHash = instance ? instance->m_NameHash : 0;
    }
    if (v >= 40)
        ReadName(in, p.blockText, sizeof p.blockText);
    else
        CopySectionName(p.blockText, "NONE", sizeof p.blockText);
    // This word decides how many values follow. Flags 0x15, for instance, bring three floats,
    // stored in blockOptional 0, 2 and 4, while 0x200 and 0x400 only set a switch and take nothing
    // from the text.
    p.blockFlags = uint32_t(in.Int());
    static const uint32_t kFloatBits[4] = {0x1, 0x2, 0x4, 0x8};
    for (int32_t i = 0; i < 4; i++)
        if (p.blockFlags & kFloatBits[i])
            p.blockOptional[i] = in.Float();
    if (p.blockFlags & 0x400)
        p.blockSwitch400 = 1;
    if (p.blockFlags & 0x200)
        p.blockSwitch200 = 1;
    if (p.blockFlags & 0x10)
        p.blockOptional[4] = in.Float();
    if (p.blockFlags & 0x20)
        p.blockOptional[5] = in.Float();
    if (p.blockFlags & 0x40)
    {
        p.blockOptionalInt = in.Int();
        if (v >= 26)
            p.blockOptional[6] = in.Float();
    }
    if (p.blockFlags & 0x100)
    {
        // The number of values depends on kind and version. Kind 2 at version 21 takes four
        // floats, a dropped integer and a second dropped integer from the check below; at version
        // 36 it takes eight floats and nothing more. Kinds other than 0, 1 and 2 add no floats.
        p.shapeKind = in.Int();
        if (p.shapeKind == 0 && v >= 22)
            p.shape[0] = in.Float();
        else if (p.shapeKind == 1 && v >= 22)
            in.Floats(p.shape, 4);
        else if (p.shapeKind == 2)
        {
            if (v < 22)
            {
                in.Floats(p.shape, 4);
                in.Int();
            }
            else
                in.Floats(p.shape, 8);
        }
        if (v >= 21 && v <= 35)
            in.Int();
    }
    const int32_t count = in.Int();
    for (int32_t i = 0; i < count && in.ok; i++)
    {
        // One bit per switch: index 13 sets bit 5 of byte 1. An index outside 0 to 799 is read and
        // ignored, and a repeated one changes nothing.
        const int32_t index = in.Int();
        if (in.ok && index >= 0 && index < HLO_MAX_SWITCHES)
            p.switches[index / 8] |= uint8_t(1u << (index % 8));
    }
}

// Runs after the main object is found and before the record is copied into the list, so that the
// copy carries the object pointers. An object that cannot be loaded leaves its pointer null and is
// logged, without failing the placement.
void LoadConnectorObjects(CEnvironment* environment, HLOPlacement& p)
{
    for (int32_t i = 0; i < p.connectorCount && i < HLO_MAX_ATTACHMENTS; i++)
    {
        HLOConnectorObject& c = p.connectors[i];
        if (!IsNonStatedConnectorObject(c.objectName))
            LogWarning(
                "ReadHLOPlacement",
                "** FIX NOW PLEASE - Connector object \"%s\" needed in nonStatedConnectorObjectArray!!! "
                "**\n ",
                c.objectName);
        c.object = environment->FindObjectByFileName(c.objectName);
        if (!c.object)
            c.object = environment->LoadEvoObject(c.type, c.objectName);
        if (c.object)
            c.object->m_Flags |= EOFLAG_HLO_CONNECTOR;
        else
            LogError("ReadHLOPlacement", "Unable to find connector object \"%s\"\n for Object \"%s\"\n",
                     c.objectName, p.objectName);
    }
}
} // namespace

const HLOPlacementList& GetLevelPlacements()
{
    return Placements();
}

void ClearLevelPlacements()
{
    Placements().clear();
}

void SetHLONameOverride(HLONameOverrideHook hook)
{
    s_pfnNameOverride = hook;
}

// Null has several causes, which outWhole helps to tell apart: it is false when the memory or the
// text ran out, and true when the text was whole but the object could not be loaded or the factory
// made none.
CHLO* ReadHLOPlacement(CEnvironment* environment, char** cursor, HLOFactoryCallback factory, int32_t names,
                       int32_t allVariants, bool* outWhole)
{
    const int32_t v = g_EnvFileVersion;
    TrackedPtr<HLOPlacement> holder = TrackedNew<HLOPlacement>("ReadHLOPlacement", MEMCAT_DEFAULT);
    if (!holder)
    {
        LogError("ReadHLOPlacement", "no memory for a placement");
        if (outWhole)
            *outWhole = false;
        return nullptr;
    }
    HLOPlacement& p = *holder;
    // A record read again for another variant while the catalog is built.
    if (environment->m_ExtraLoad)
        p.objectFlags |= HLOFLAG_EXTRA_VARIANT;
    SectionReader in{cursor};
    // Kept within 0 to 3 because it indexes the names array below.
    const int32_t variant = std::clamp(environment->m_Variant, 0, HLO_VARIANTS - 1);

    if (v >= 10)
    {
        // The damageable bit in the file is ignored. Versions 10 to 50 always get 0x200000; below
        // version 10 there is no flags word in the text.
        p.instanceFlags = uint32_t(in.Int()) & ~EIFLAG_DAMAGEABLE;
        if (v < 51)
            p.instanceFlags |= 0x200000;
    }
    if (v >= 95)
        p.instanceFlags2 = uint32_t(in.Int());
    // A single name goes to the slot of the current variant; a longer list fills the slots from 0.
    if (names == 0)
        ReadName(in, p.names[variant], HLO_NAME_SIZE);
    else
        for (int32_t i = 0; i < names && i < HLO_VARIANTS; i++)
            ReadName(in, p.names[i], HLO_NAME_SIZE);
    char parentName[TEXTSCAN_WORD_SIZE];
    in.Name(parentName);
    // The comparison is case-sensitive: only the exact word Root leaves the lookup out.
    if (std::strcmp(parentName, "Root") != 0)
        p.parent = environment->FindInstanceByHash(GetNameKey(parentName));
    CopySectionName(p.texture, "NOTEXTURE", sizeof p.texture);
    if (v >= 49)
        ReadName(in, p.texture, sizeof p.texture);
    in.Floats(&p.position.x, 3);
    in.Floats(&p.rotation.x, 3);
    for (uint8_t& b : p.bytes)
        b = uint8_t(in.Int());
    // A stored -1 arrives here as 255; taken as a signed byte, everything from 128 to 255 is
    // negative and becomes 0.
    if (int8_t(p.bytes[2]) < 0)
        p.bytes[2] = 0;
    ReadName(in, p.statName, sizeof p.statName);
    p.statType = in.Int();
    p.id = in.Int();
    ReadName(in, p.name, sizeof p.name);
    p.key = HashStringNoCase(p.name);
    p.value13 = in.Int();
    if (in.Int())
        p.objectFlags |= HLOFLAG_1;
    int32_t third = 0;
    if (v >= 9)
    {
        if (in.Int())
            p.objectFlags |= HLOFLAG_8;
        if (in.Int())
            p.objectFlags |= HLOFLAG_10;
        third = in.Int();
    }
    // The sense is inverted: a nonzero word clears the flag, and versions below 9, which have no
    // such word, set it.
    if (third)
        p.instanceFlags &= ~EIFLAG_RESAMPLE_LIGHTS;
    else
        p.instanceFlags |= EIFLAG_RESAMPLE_LIGHTS;
    // The short circuit matters: before version 27 the word is not in the text, so the flag is set
    // without reading one.
    if (v < 27 || in.Int())
        p.objectFlags |= HLOFLAG_200;
    p.value17 = v >= 69 ? in.Int() : 1;
    p.value18 = in.Int();
    if (in.Int())
        p.objectFlags |= HLOFLAG_20;
    if (v >= 19)
        ReadBlock19(in, environment, v, p);
    if (v >= 20)
        in.Floats(p.floats20, 2);
    const int32_t attachments = in.Int();
    for (int32_t i = 0; i < attachments && in.ok; i++)
    {
        HLOAttachment a{};
        ReadName(in, a.name, sizeof a.name);
        a.values[0] = in.Int();
        a.values[1] = in.Int();
        // Entries past the 25th are still read to their end and then dropped, which keeps the
        // cursor in step with the text.
        if (in.ok && p.attachmentCount < HLO_MAX_ATTACHMENTS)
            p.attachments[p.attachmentCount++] = a;
    }
    p.value22 = v >= 45 ? in.Int() : -1;
    p.floats23[0] = p.floats23[1] = 1.0f;
    if (v >= 50)
        in.Floats(p.floats23, 2);
    if (v >= 23)
    {
        in.Floats(&p.vectors24[0].x, 3);
        in.Floats(&p.vectors24[1].x, 3);
        p.value24 = in.Int();
        if (v < 63)
        {
            float ignored[6];
            in.Floats(ignored, 6);
            in.Int();
        }
    }
    else
    {
        p.vectors24[0] = FVEC3(0, 100, -400);
        p.vectors24[1] = FVEC3(0, 100, 100);
        p.value24 = 1;
    }
    p.inheritLights = 1;
    if (v >= 30)
    {
        p.inheritLights = in.Int();
        const int32_t count = in.Int();
        for (int32_t i = 0; i < count && in.ok; i++)
        {
            const int32_t light = in.Int();
            if (in.ok && p.lightCount < 6)
                p.lights[p.lightCount++] = uint8_t(light);
        }
    }
    if (v >= 86)
        in.Int();
    const int32_t connectors = in.Int();
    for (int32_t i = 0; i < connectors && in.ok; i++)
    {
        HLOConnectorObject c{};
        ReadName(in, c.attachPoint, sizeof c.attachPoint);
        c.type = in.Int();
        ReadName(in, c.objectName, sizeof c.objectName);
        UpperCase(c.attachPoint);
        UpperCase(c.objectName);
        if (in.ok && p.connectorCount < HLO_MAX_ATTACHMENTS)
            p.connectors[p.connectorCount++] = c;
    }
    // The render info is read through the same cursor, after all the fields above. The call stands
    // first in the expression so it is made whatever the reader's state, and a failure on either
    // side leaves ok false.
    if (p.instanceFlags & EIFLAG_TEXTURE_SWAPS)
        in.ok = ReadRenderInfo(&p.renderInfo, cursor) && in.ok;
    if (outWhole)
        *outWhole = in.ok;
    // Apart from the cursor and outWhole, nothing outside the record has changed up to this point,
    // so a cut-off record loads no object and adds nothing to the list.
    if (!in.ok)
        return nullptr;

    // A record whose variant slot is empty (a two-name record read for
    // variant 2 or 3) takes its first name rather than vanishing.
    CopySectionName(p.objectName, p.names[variant][0] ? p.names[variant] : p.names[0], HLO_NAME_SIZE);
    // The hook sees the record with its name already chosen. From version 95 on, bit 0x10 of
    // instanceFlags2 keeps the record's own name.
    if (s_pfnNameOverride && !(v >= 95 && (p.instanceFlags2 & 0x10)))
        if (const char* replacement = s_pfnNameOverride(&p))
            CopySectionName(p.objectName, replacement, HLO_NAME_SIZE);
    // While the catalog is built, every named variant is loaded ahead, not just the chosen one; a
    // variant that fails here does not stop the record.
    if (allVariants && IsCatalogBuildMode())
        for (const char* variantName : p.names)
            if (variantName[0] && !environment->FindObjectByFileName(variantName))
                environment->LoadEvoObject(-1, variantName);
    CEnvObject* object = p.objectName[0] ? environment->FindObjectByFileName(p.objectName) : nullptr;
    if (!object && p.objectName[0])
        object = environment->LoadEvoObject(-1, p.objectName);
    if (!object)
    {
        LogError("ReadHLOPlacement", "Unable to load data for HLO %s\nObject will be ignored", p.objectName);
        return nullptr;
    }
    LoadConnectorObjects(environment, p);
    p.object = object;
    p.objectType = object->m_Type;
    // The list holds its own copy, which the factory is given.
    Placements().push_back(p);
    // The address points into a vector, so it holds only until the next record is added or the
    // list is cleared.
    return factory ? factory(&Placements().back()) : nullptr;
}
