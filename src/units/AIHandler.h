#pragma once
// The level's AI handler: the units' shared senses and decisions, spread over
// the frames. Each frame it gives a few objects of each kind their secondary
// update, taken in turn from a cursor that walks the object manager's active
// lists round the three sides.

#include <cstdint>

class CHLO;
struct FVEC3;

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
    void ResetFlockCursor();
    // Once per level frame while the game clock runs.
    void Update();
    // Before an object's active state changes: the cursor of its kind moves
    // off an object that is about to leave, or takes one that arrives while
    // it is empty.
    void OnHLOActivated(CHLO* hlo);
    void UpdateSlices();
    // Up to count soldiers from the soldier cursor: each living one's
    // behaviour step, then, with his AI on, his threat update.
    void UpdateGrunts(uint32_t count);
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

    AIHandlerCursor m_Cursors[AIKIND_COUNT];
    // Soldiers per frame.
    uint32_t m_GruntCount = 1;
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
