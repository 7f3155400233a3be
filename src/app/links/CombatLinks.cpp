/*
 * Turns an item pick-up into a message line and a sound for the player who controls the soldier,
 * and hooks this and the unit marker calls into the tables that gameplay code calls through.
 * InstallCombatLinks fills those tables, so it has to run before they are used. The message and
 * the sound are decided separately: either can be left out without stopping the other.
 */
#include "app/links/CombatLinks.h"

#include "Screens/MenuRegistry.h"
#include "Screens/ingame/PlayerMessages.h"
#include "game/player/LocalPlayer.h"
#include "records/StatRecords.h"
#include "render/text/Locale.h"
#include "sound/SoundManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "units/weapons/HLOWeapon.h"

#include <cstdint>
#include <iterator>

namespace
{
constexpr SoundEventId PICKUP_SOUND = 2272;
constexpr uint32_t MERGED_TEXT_ID = 0x68f399c6;

const char16_t* LocaleText(uint32_t id)
{
    return g_pLocale ? g_pLocale->GetString(id) : nullptr;
}

} // namespace

void ShowPickupNotice(CHLOGrunt* soldier, CHLOItem* item, int32_t merged)
{
    CLocalPlayer* player = soldier ? soldier->player : nullptr;
    if (!player || !item)
        return;
    const InventoryStats* record = item->GetStats();
    const char16_t* name = record ? LocaleText(record->nameKey) : nullptr;
    const char16_t* suffix = merged ? LocaleText(MERGED_TEXT_ID) : nullptr;
    char16_t line[PLAYER_MESSAGE_LENGTH] = {};
    size_t n = 0;
    const auto append = [&](const char16_t* text)
    {
        // Stopping at n + 1 leaves the last element at its initial zero, so a long name is cut but
        // still terminated. A null text adds nothing.
        for (; text && *text && n + 1 < std::size(line); ++text)
            line[n++] = *text;
    };
    append(name);
    // The suffix needs a name before it. An item without a name gives an empty line and no
    // message, yet the sound still plays.
    if (name && suffix)
    {
        append(u" ");
        append(suffix);
    }
    if (n)
        pushPlayerMessage(line, player->m_PlayerNumber);
    if (CSoundBank* bank = getInterfaceSoundBank(); bank && g_pSoundManager)
        g_pSoundManager->PlayEvent2D(bank, PICKUP_SOUND, 0);
}

void InstallCombatLinks()
{
    g_GruntInventoryLinks.pickupNotice = ShowPickupNotice;
    // A timed charge keeps the soldier who placed it in the unit marker
    // table, and blames him when it goes off.
    g_WeaponLinks.setUnitMarker = [](CHLO* charge, CHLO* placer) { return setUnitMarker(charge, placer); };
    g_WeaponLinks.findUnitMarker = [](CHLO* charge) { return static_cast<CHLO*>(findUnitMarker(charge)); };
    g_WeaponLinks.clearUnitMarker = [](CHLO* charge) { clearUnitMarker(charge); };
}
