#pragma once
// The high-level object: every placed or spawned object with behaviour (a unit,
// vehicle, feature, destructible, item, door, pop-up target, corpse...). It
// ties the object to its environment instance, its zone and region, its stat
// record and its sound key, and holds the identity by which the game and the
// level scripts find it.

#include "Tessaro3/Core/geometry/Maths.h"
#include "world/files/HLOPlacement.h"

#include <cstdint>

class CEnvInstance;
class CEnvObject;
class CSoundBank;
struct CollisionResult;

using HLOID = int32_t;
constexpr HLOID HLOID_UNASSIGNED = -1;

enum HLOType : uint32_t
{
    HLOTYPE_VEHICLE = 0,
    HLOTYPE_GRUNT = 1,
    HLOTYPE_FEATURE = 2,
    HLOTYPE_DESTRUCTIBLE = 3,
    HLOTYPE_BOID = 4,
    HLOTYPE_ITEM = 5,
    HLOTYPE_WEAPON = 6,
    HLOTYPE_DOOR = 7,
    HLOTYPE_TARGET = 8,
    HLOTYPE_CORPSE = 9,
};
constexpr int32_t HLO_TYPE_COUNT = 10;
constexpr int32_t HLO_SIDE_COUNT = 3;

// Bits of CHLO::flags that the base and the manager use.
enum : uint32_t
{
    HLOFLAG_ACTIVE = 0x1,
    HLOFLAG_REVERSED = 0x2,
    HLOFLAG_MOVED = 0x40,
    HLOFLAG_DESTROYED = 0x400,
    HLOFLAG_NOT_COLLIDABLE = 0x800,
    HLOFLAG_WIDE_EFFECT_MASK = 0x2000,
    HLOFLAG_NO_ID_LOOKUP = 0x4000,
};

// The local player's side (defined with the game rules); read as a signed
// byte, a negative value matches no object.
extern uint8_t LocalSide;

constexpr int32_t HLO_PLACEMENT_LIGHTS = 6;

class CHLO
{
public:
    // The stat record is the object's row of its stat table (may be null); its
    // name's hash is given with it.
    CHLO(const HLOPlacement& placement, const void* statRecord, uint32_t statNameHash = 0);
    CHLO(const CHLO&) = delete;
    CHLO& operator=(const CHLO&) = delete;

    // The virtual operations, in slot order.
    virtual ~CHLO();
    virtual void Update() {}
    virtual void SetActive(int32_t flag);
    virtual int32_t IsUnit() { return 0; }
    virtual int32_t IsGrunt() { return 0; }
    virtual void TakeDamage(const FVEC3* /*direction*/, float /*amount*/, float /*closeness*/,
                            CHLO* /*attacker*/, int32_t /*incendiary*/)
    {
    }
    virtual int32_t ReservedQuery(int32_t, int32_t, int32_t) { return 0; }
    virtual void SecondaryUpdate() {}
    // A message whose first word is its code (the animation events of the
    // instance the object owns among them); the base ignores it.
    virtual void HandleMessage(const int32_t* /*message*/) {}
    virtual int32_t BlocksVehicles() { return 1; }
    virtual void PlaceOnGround(const FVEC3& point, int32_t ignored, int32_t keepPoint, int32_t ignored2,
                               int32_t ignored3);
    virtual int32_t IsOwnSide();
    virtual int32_t IsOtherSide();
    virtual int32_t AcceptsStimulus(int32_t /*event*/) { return 0; }
    virtual float GetStimulusRangeScale() { return 1.0f; }
    virtual void OnEvent(int32_t /*event*/) {}
    virtual void OnWorldChanged() {}

    CEnvInstance* CreateInstance(const char* objectName, CEnvObject* object, int32_t kind, const FVEC3& scale,
                                 const FVEC3& position, const FVEC3& rotation);
    void SetZoneInstance(CEnvInstance* zoneInstance);
    void DetachFromZone();
    void SetZone(CEnvInstance* instance);
    void SetRegionLink(CEnvInstance* instance);
    void SyncZoneLink();
    void FindZone();
    void UpdateGroundZone(float maximumDistance);
    int32_t ProbeEnvironment(float x, float z, CollisionResult* record);
    void PlaceAt(const FVEC3& point);
    void SetRotation(const FVEC3& angles);
    void GetRotation(FVEC3& angles) const;
    int32_t MovedSinceLastFrame() const;
    int32_t HasMoved() const;
    int32_t IsOutsideWorld() const;
    void SetSide(uint8_t newSide);
    // The set-active step that targets, features, destructibles and corpses
    // share: an unchanged flag does nothing; otherwise the AI handler hears
    // of it first (its cursors move off a leaving object), then SetActive.
    void SetActiveTellingAI(int32_t flag);
    // The object's position: its instance's (the origin without one).
    FVEC3 GetPosition() const;
    // A burst of debris pieces from the object's instance (model, piece
    // count, big, spread, burning); objects flagged for the wide effect mask
    // take the higher priority level.
    void StartEmitter(CEnvObject* model, int32_t pieces, int32_t big, float spread, int32_t burning);
    // When and how many frames ago the object's instance was last drawn;
    // whether it ever was (an object without an instance never is).
    uint32_t GetLastDrawnTime() const;
    int32_t GetFramesSinceDrawn() const;
    int32_t WasEverDrawn() const;

    HLOID GetId() const { return id; }
    int32_t IsActive() const { return (flags & HLOFLAG_ACTIVE) ? 1 : 0; }
    uint32_t GetFlags() const { return flags; }

    uint32_t type;
    HLOID id;
    uint32_t flags;
    uint8_t explosionRing[4];
    uint8_t explosionRingCursor;
    uint8_t side;
    int8_t listPriority;
    CHLO* next;
    CEnvInstance* zone;
    CEnvInstance* regionLink;
    const void* stat;
    uint32_t statNameHash;
    uint32_t key;
    CEnvInstance* instance;
    FVEC3 lastPosition;
    CSoundBank* soundBank;
    uint32_t activationTime;
    uint32_t dueTime;
    uint32_t soundKey;
    float moveRadius;
    uint32_t lightsFromRegion : 1;

private:
    // Construction step 3: the placement's texture page replaces the model's.
    void ApplyOverrideTexture(const char* textureName);
    // Construction steps 7 and 8: the region under the object and its zone.
    void AttachToRegion(CEnvInstance* region);
    // The world's line test straight down through the point, past the
    // object's own instance; 1 on a hit.
    int32_t VerticalLineTest(const FVEC3& point, CollisionResult& hit);
};

// The game clock's milliseconds (0 without a clock).
uint32_t HLOGameTime();

// Where a timed move between two poses stands: 0 at the first pose, 1 at the
// second, counting down when the move goes back to the first. `ended` is set
// once the move has run its time (at once for a move without a time), and
// the fraction is then exactly its end value.
float HLOMoveFraction(uint32_t start, uint32_t duration, int32_t backwards, int32_t& ended);
// An offset turned as a direction about Y by the yaw, then about X by the pitch.
FVEC3 HLOTurnOffset(const FVEC3& offset, const FVEC3& angles);

// Tells every active high-level object that the world changed.
void NotifyAllActiveHLOs();
