// The give-and-take list: the weapon screen's widget listing the items of
// the soldier the player's soldier gives to or takes from, open while ACTION
// is held. Its keys hand the selected item (or one of its uses) across, or
// the rounds of a weapon both carry.

#include "game/player/ContextActionCodes.h"
#include "game/player/LocalPlayer.h"

#include "records/StatRecords.h"
#include "game/player/HudPanels.h"
#include "game/player/PlayerScreens.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/Locale.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"

namespace
{
constexpr uint32_t TRANSFER_REFUSED_TEXT = 0x51defcc6u;
constexpr int32_t REFUSED_MESSAGE_MS = 3000;

bool IsEmptyKitOrGrenade(const CHLOItem* item)
{
    return item && (item->StatType() == STAT_MEDI_KIT || item->IsHandGrenade()) && item->GetCount() == 0;
}

// The items whose remaining uses keep the list's selection when one goes.
bool KeepsSelection(const CHLOItem* item)
{
    const int32_t c = item->WeaponClass();
    return item->StatType() == STAT_MEDI_KIT || item->IsHandGrenade() || c == WEAPON_C4_CHARGE ||
           c == WEAPON_ANTI_TANK || c == WEAPON_ANTI_TANK_WITH_DELAY || c == WEAPON_CLAYMORE;
}

// One use of a kit or grenade goes to the receiver's own of the same kind.
bool MoveOneUse(CHLOItem* item, CHLOItem* receiving)
{
    if (!receiving)
        return false;
    receiving->AddCount(1);
    item->SubtractCount(1);
    return true;
}

// One pack of ammunition leaves the source: the item itself once it is
// empty, else an empty pack of the same kind he carries.
bool MoveOnePack(CHLOItem* item, CHLOGrunt& source, CHLOGrunt& receiver)
{
    item->SubtractCount(1);
    CHLOItem* pack = item->GetCount() == 0 ? item : source.FindAmmoForWeapon(item, 1);
    if (!pack)
    {
        item->AddCount(1);
        return false;
    }
    source.RemoveInventoryItem(pack, 0, 1);
    pack->AddCount(1);
    receiver.AddInventoryItem(pack, 0, 1);
    return true;
}

// The whole item changes hands; refused by a full inventory, it goes back.
bool MoveWhole(CHLOItem* item, CHLOGrunt& source, CHLOGrunt& receiver)
{
    if (item->IsWeapon() && item->IsMultiUseItem() && item->GetCount() > 0 && receiver.FindSameWeapon(item))
        return receiver.AddInventoryItem(item, 0, 1) != nullptr;
    source.RemoveInventoryItem(item, 0, 1);
    if (receiver.AddInventoryItem(item, 0, 1))
        return true;
    source.AddInventoryItem(item, 0, 1);
    return false;
}
} // namespace

int32_t isTransferableItem(CHLOItem* item)
{
    return g_ItemTransferSwitch && item && item->WeaponClass() != WEAPON_COMBAT_KNIFE &&
           item->StatType() != STAT_NIGHT_VISION_GOGGLES;
}

void CLocalPlayer::ShowItemScreen(int32_t on)
{
    m_TransferScreenOpen = on;
    if (!on)
    {
        m_pTransferPartner = nullptr;
        return;
    }
    m_WeaponScreenOpen = 0;
    ShowCrewScreen(0);
    m_OrderScreenOpen = 0;
    SetScopeView(0);
    if (!m_pWeaponScreen)
        return;
    LayoutWeaponScreen();
    // The list chooses nothing: ACTION's release closes it. It scrolls as
    // the weapon screen does, so that any item listed can be given.
    m_pWeaponScreen->menu->SetSelectTest([](int32_t p) { return playerActionKeyUp(p); }, m_MapperPlayer);
    m_pWeaponScreen->menu->SetState(COrvaneMenu::STATE_ACTIVE);
    auto* partner = dynamic_cast<CHLOGrunt*>(m_pTransferPartner);
    FillWeaponScreen(partner ? partner : GetSoldier());
}

int32_t CLocalPlayer::TransferItem(CHLOItem* item, CHLOGrunt* source, CHLOGrunt* receiver)
{
    if (!item || !source || !receiver)
        return 0;
    const uint32_t count = item->GetCount();
    bool moved = false;
    if (item->StatType() == STAT_MEDI_KIT)
        moved = count > 0 && MoveOneUse(item, receiver->FindMediKit());
    else if (item->IsHandGrenade())
        moved = count > 0 && MoveOneUse(item, receiver->FindSameWeapon(item));
    else if (item->StatType() == STAT_AMMO)
        moved = count > 0 && MoveOnePack(item, *source, *receiver);
    else
        moved = MoveWhole(item, *source, *receiver);
    if (!moved)
    {
        CScreenEffects* effects =
            m_Viewport >= 0 && m_Viewport < VIEWPORT_EFFECTS ? g_pViewScreenEffects[m_Viewport] : nullptr;
        if (!effects)
            effects = g_pScreenEffects;
        if (effects && g_pLocale)
            effects->ShowMessage(g_pLocale->GetString(TRANSFER_REFUSED_TEXT), REFUSED_MESSAGE_MS);
        return 0;
    }
    if (IsEmptyKitOrGrenade(source->heldItem))
    {
        CHLOItem* empty = source->heldItem;
        source->RestorePreviousItem();
        if (source->heldItem == empty)
            g_PlayerScreenSoldierCalls.equipItem(source, nullptr);
    }
    return 1;
}

void CLocalPlayer::ProcessItemScreen(int32_t)
{
    CHLOGrunt* soldier = GetSoldier();
    if (!m_TransferScreenOpen || !m_pWeaponScreen)
        return;
    if (!(m_ControlStates[CONTROL_ACTION] & CONTROL_STATE_UP))
    {
        COrvaneMenu& menu = *m_pWeaponScreen->menu;
        CHLOItem* item = WeaponScreenItem(menu.GetSelectedId());
        auto* partner = dynamic_cast<CHLOGrunt*>(m_pTransferPartner);
        CHLOGrunt* source = m_ContextAction == CONTEXT_TAKE_ITEMS ? partner : soldier;
        CHLOGrunt* receiver = m_ContextAction == CONTEXT_TAKE_ITEMS ? soldier : partner;
        if (!item || !source || !receiver ||
            (m_ContextAction != CONTEXT_TAKE_ITEMS && m_ContextAction != CONTEXT_GIVE_ITEMS))
        {
            ShowItemScreen(0);
            return;
        }
        if ((m_ControlStates[CONTROL_GIVE_TAKE_WEAPON_AMMO] & CONTROL_STATE_PRESSED) &&
            isTransferableItem(item))
        {
            const bool keep = item->GetCount() > 1 && KeepsSelection(item);
            const int32_t selection = menu.GetSelection();
            const int16_t selectedId = menu.GetSelectedId();
            if (!TransferItem(item, source, receiver))
                return;
            if (!source->HasUsableItem(1))
            {
                ShowItemScreen(0);
                return;
            }
            FillWeaponScreen(source);
            if (keep)
                menu.SetSelection(selection, selectedId);
        }
        else if ((m_ControlStates[CONTROL_GIVE_TAKE_AMMO] & CONTROL_STATE_PRESSED))
            TransferAmmo(receiver);
        return;
    }
    ShowItemScreen(0);
    if (soldier && IsEmptyKitOrGrenade(soldier->heldItem))
        g_PlayerScreenSoldierCalls.equipItem(soldier, nullptr);
}

void CLocalPlayer::TransferAmmo(CHLOGrunt* receiver)
{
    auto* weapon = dynamic_cast<CHLOWeapon*>(
        m_pWeaponScreen ? WeaponScreenItem(m_pWeaponScreen->menu->GetSelectedId()) : nullptr);
    if (!weapon || !weapon->IsWeapon() || !receiver)
        return;
    const int32_t c = weapon->WeaponClass();
    if (c == WEAPON_ANTI_TANK || c == WEAPON_ANTI_TANK_WITH_DELAY || c == WEAPON_COMBAT_KNIFE ||
        c == WEAPON_FIST || c == WEAPON_C4_CHARGE || c == WEAPON_CLAYMORE)
        return;
    if (auto* same = dynamic_cast<CHLOWeapon*>(receiver->FindSameWeapon(weapon)); same && same != weapon)
        weapon->TransferRounds(same, 1);
}
