#pragma once
// The level's AI handler: the units' shared senses and decisions, spread over
// the frames. Each frame it gives a few soldiers their AI slice, a vehicle
// its AI step, a flock its update and a few objects of each other kind their
// secondary update, taken in turn from a cursor that walks the object
// manager's active lists round the three sides. It counts the enemies near
// the first player's soldier for the music and draws the view cones.

#include <cstdint>

class CBoidBox;
class CHLO;
class CHLOUnit;
class CHLOVehicle;
struct FVEC3;

// What the handler asks of the vehicles, the flocks and the players. The
// vehicle and flock code install their answers; until they do, vehicles take
// no AI step and there is no flock. A test may put doubles in their place.
struct AIHandlerLinks
{
    void (*vehiclePreStep)(CHLOVehicle* vehicle);
    void (*vehicleStep)(CHLOVehicle* vehicle);
    int32_t (*vehicleSuspended)(CHLOVehicle* vehicle);
    CBoidBox* (*firstFlock)();
    CBoidBox* (*nextFlock)(CBoidBox* flock);
    void (*updateFlock)(CBoidBox* flock);
    // The unit the first local player controls (null for none).
    CHLO* (*firstPlayerUnit)();
};
extern AIHandlerLinks g_AIHandlerLinks;

// How a view cone is drawn (a fan, translucent); a test may record instead.
using ViewConeDrawer = void (*)(const FVEC3& apex, float heading, float coneAngle, float length,
                                uint32_t colour);
extern ViewConeDrawer g_pfnDrawViewCone;
constexpr uint32_t VIEW_CONE_CALM = 0x3300FF00;
constexpr uint32_t VIEW_CONE_WARY = 0x33FFFF00;
constexpr uint32_t VIEW_CONE_AWARE = 0x33FF0000;

// The soldier AI's grenade warning (WarnOfGrenade): a warning placed at a
// point (flag 1: a thrown grenade) that the soldiers near it heed. Callers
// call through the pointer, which always holds a function (a test may put a
// double in its place).
using GrenadeWarning = void (*)(const FVEC3& point, int32_t flag);
extern GrenadeWarning g_pfnWarnOfGrenade;

// The kinds the handler keeps a cursor for, in its field order.
enum AIHandlerKind : int32_t
{
    AIKIND_GRUNTS,
    AIKIND_VEHICLES,
    AIKIND_FEATURES,
    AIKIND_TARGETS,
    AIKIND_DESTRUCTIBLES,
    AIKIND_WEAPONS,
    AIKIND_DOORS,
    AIKIND_CORPSES,
    AIKIND_COUNT,
    AIKIND_NONE = -1,
};

struct AIHandlerCursor
{
    int32_t side;
    CHLO* object;
};

class CAIHandler
{
public:
    CAIHandler();
    virtual ~CAIHandler();
    CAIHandler(const CAIHandler&) = delete;
    CAIHandler& operator=(const CAIHandler&) = delete;

    // Each cursor to the head of the first non-empty active list of its kind
    // (sides 0, 1, 2), or empty.
    void ResetCursors();
    // The flock cursor to the newest flock (none while no flock exists).
    void ResetFlockCursor();
    // Once per level frame while the game clock runs.
    void Update();
    // Before an object's active state changes: the cursor of its kind moves
    // off an object that is about to leave, or takes one that arrives while
    // it is empty.
    void OnHLOActivated(CHLO* hlo);
    void UpdateSlices();
    // Up to count soldiers from the soldier cursor: each one's pre-step and
    // a blast test at one of his joints; unless he rests, while alive his
    // behaviour step, then, with his AI on, his threat update and AI step.
    void UpdateGrunts(uint32_t count);
    // Up to count living vehicles from the vehicle cursor take their AI
    // step; the dead are passed over, at most one lap a frame.
    void UpdateVehicles(uint32_t count);
    // The flock under the flock cursor is updated and the cursor moves on.
    void StepFlocks();
    // The active soldiers of other sides than the first player's soldier's
    // within the range of him, the dead not counted.
    void CountNearbyEnemies();
    // Every second the active soldiers get running numbers as update counters.
    void RenumberGrunts();
    // Debug drawing of the units' view cones by the display switches.
    void DrawViewCones();
    static void DrawViewCone(CHLOUnit* unit);
    // Green with no enemy, red when fully aware of it, yellow between.
    static uint32_t ViewConeColour(CHLOUnit* unit);
    // Up to count objects of the kind from its cursor get their secondary update.
    void UpdateOtherTypes(uint32_t count, AIHandlerCursor& cursor);
    void AdvanceCursor(AIHandlerCursor& cursor);

    // The AI switches of the local side and of the other sides: stored, and
    // every unit of those sides, active or not, takes its AI-on bit from it.
    void SetOwnSideAIFlag(int32_t on);
    void SetOtherSidesAIFlag(int32_t on);

    // The cursor kind of an object type, AIKIND_NONE for the types without one.
    static int32_t KindOfType(uint32_t type);

    // The view-cone display the debug keys switch: the master switch, and
    // the cones of the other sides and of the player's side.
    struct
    {
        int32_t master = 0;
        int32_t otherSides = 0;
        int32_t ownSide = 0;
    } m_ViewConeDisplay;

    // The hunt cover switch a level script sets: while it is 1 a hunting
    // unit first looks for a cover point near its enemy; while it is 0 it
    // searches no random point round its target either.
    int32_t m_HuntCoverSwitch = 1;

    AIHandlerCursor m_Cursors[AIKIND_COUNT];
    CBoidBox* m_Flock = nullptr;
    // Soldiers and vehicles per frame.
    uint32_t m_GruntCount = 1;
    uint32_t m_VehicleCount = 1;
    int32_t m_NearbyEnemies = 0;
    float m_NearbyRange = 1000.0f;
    uint32_t m_NextRenumberTime = 0;
    // Objects of the six other kinds per frame: features, targets,
    // destructibles, weapons, doors, corpses.
    uint32_t m_OtherCounts[6];
    // A level script's word: while it is 1 the soldiers take their other
    // target path.
    int32_t m_ScriptTargetPath = 0;
};

// The running level's handler, from level start to level stop.
extern CAIHandler* g_pAIHandler;

// The AI of the local side and of the other sides on (every unit of them
// takes it) and the game-wide AI-disabled word cleared: the end of a level
// start, so that what a level's script or cut-scene switched off does not
// reach the next level.
void EnableAI();
