// A soldier setting down a C4 charge or a claymore by hand: in the placing
// actions (kneeling with the charge, lying to plant it) the charge leaves his
// hand once his hand has reached the ground and the level allows it; it lies
// armed where he put it, he takes his previous item again and the level
// script hears of it. A charge a computer soldier planted goes off at the
// end of his wait beside it.

#include "units/soldier/HLOGrunt.h"

#include "records/StatRecords.h"
#include "units/objects/HLOEvents.h"
#include "units/weapons/HLOWeapon.h"
#include "world/env/Environment.h"

namespace
{
// The placing actions: kneeling with the charge in hand, lying to plant it.
constexpr int32_t ACTION_KNEEL_WEAPON_ACTION = 29;
constexpr int32_t ACTION_PRONE_PLANT = 96;
// His hand takes this long to bring the charge to the ground.
constexpr uint32_t PLACE_REACH_MS = 1000;
// The ground must lie this near below his hand.
constexpr float PLACE_REACH = 100.0f;
constexpr int32_t JOINT_HAND = 6;
constexpr int32_t SOUND_PLACED = 30;
constexpr float PLACED_SOUND_RANGE = 300.0f;
constexpr uint32_t PLACED_SOUND_PRIORITY = 7;
constexpr int32_t LINE_CHARGE_SET = 1924;
constexpr int32_t LINE_CHARGE_SET_QUIET = 3618;
constexpr int32_t RULE_CHARGE_SET_DOWN = 44;
constexpr int32_t EVENT_QUERY_PLACE_CHARGE = 36;
constexpr int32_t EVENT_CHARGE_PLACED = 23;

// The block the level script receives with a placed charge.
struct ChargePlacedArgs
{
    const float* position;
    int32_t unit;
    int32_t isC4;
};

int32_t IsPlaceable(const CHLOItem* item)
{
    const int32_t c = item ? item->WeaponClass() : -1;
    return (c == WEAPON_C4_CHARGE || c == WEAPON_CLAYMORE) && item->GetCount() > 0;
}
} // namespace

int32_t CHLOWeapon::Place(CHLOGrunt* soldier)
{
    if (!soldier || !IsPlaceable(this) || owner != soldier)
        return 0;
    if (!soldier->DropItem(this, 1))
        return 0;
    Arm(soldier);
    return 1;
}

int32_t CHLOGrunt::IsPlacingAction() const
{
    return action == ACTION_KNEEL_WEAPON_ACTION || action == ACTION_PRONE_PLANT;
}

int32_t CHLOGrunt::CanPlaceCharge()
{
    if (!IsPlaceable(heldItem) || vehicle || IsOnLadder() || !IsPlacingAction() || !chargePlacing)
        return 0;
    if (HLOGameTime() - chargePlaceStart < PLACE_REACH_MS)
        return 0;
    // Solid ground under his hand: none over a drop or in the air.
    FVEC3 hand = GetPosition();
    GetBonePosition(JOINT_HAND, &hand);
    FVEC3 ground;
    if (!g_pEnvironment || !g_pEnvironment->FindGround(hand, &ground) || hand.y - ground.y > PLACE_REACH)
        return 0;
    int32_t args[2] = {id, 0};
    if (g_pfnHLOLevelEvent(EVENT_QUERY_PLACE_CHARGE, args) && args[1] == 0)
        return 0;
    return 1;
}

void CHLOGrunt::RegisterCharge(CHLOItem* item)
{
    placedCharge = item;
    chargeTime = HLOGameTime();
    placedChargeOwn = 1;
}

int32_t CHLOGrunt::PlaceCharge()
{
    if (!chargePlacing)
    {
        chargePlacing = 1;
        chargePlaceStart = HLOGameTime();
    }
    CHLOWeapon* charge = GetHeldWeapon();
    if (!charge || !CanPlaceCharge() || !charge->Place(this))
        return 0;
    const FVEC3 here = GetPosition();
    charge->PlayBankEvent(SOUND_PLACED, &here, PLACED_SOUND_RANGE, PLACED_SOUND_PRIORITY);
    if (!(flags2 & GRUNT2_SILENT))
        Speak(LINE_CHARGE_SET, LINE_CHARGE_SET_QUIET, 0, 1, 0, 0, nullptr);
    RestorePreviousItem();
    RegisterCharge(charge);
    const int32_t isC4 = charge->WeaponClass() == WEAPON_C4_CHARGE ? 1 : 0;
    ChargePlacedArgs args{&here.x, id, isC4};
    g_pfnHLOLevelEvent(EVENT_CHARGE_PLACED, reinterpret_cast<int32_t*>(&args));
    ApplyStateRule(RULE_CHARGE_SET_DOWN);
    chargePlacing = 0;
    return 1;
}

void CHLOGrunt::PlaceChargeStep()
{
    if (IsPlacingAction())
        PlaceCharge();
    else
        chargePlacing = 0;
}
