#pragma once
// One rigid body with one collision model (a box or a sphere) for a scenery
// feature: crates and barrels fall, tumble, are pushed by explosions and
// scripts, and can be pinned in place and released again.

#include "Tessaro3/Core/geometry/Maths.h"
#include "dynamics/DynModel.h"
#include "dynamics/DynObject.h"
#include "platform/physics/PhysicsKit.h"

struct SimpleDynData;

class CSimpleDynObject : public CDynObject
{
public:
    CSimpleDynObject();
    ~CSimpleDynObject() override;

    // Position in world units, rotation in degrees. 0 when the kit has no room
    // for the body.
    int32_t Init(const FVEC3& position, const FVEC3& rotation, CEnvInstance* instance,
                 const SimpleDynData* record);
    // The explosion and hit response: an impulse of direction x scale (kit
    // units), at the point (world units) when one is given.
    void ApplyForce(const FVEC3& direction, float scale, const FVEC3* point);
    // The body's rotation in the degrees Init takes; Place puts the body,
    // at rest, where the instance stands at the position with the rotation
    // (a crate lying as it lay when a game was saved), and the instance with it.
    FVEC3 GetAngles() const;
    void Place(const FVEC3& position, const FVEC3& rotation);
    // A force (world units) at the offset (world units) from the body, for the
    // next step only.
    void PushAt(const FVEC3& force, const FVEC3& offset);
    void MakeStatic();
    void MakeDynamic();
    void SetUprightLimit(float degrees);
    int32_t CreateBoxModel(const float edges[3], const float offset[3]);
    int32_t CreateSphereModel(float radius, const float offset[3]);

    void PostStep(float step) override;
    void SetEnabled(int32_t on) override;
    void DisableCollisionWith(CDynModel* model) override;
    void SetFlags(uint32_t flags) override;

    MdtBody* GetBody() const { return m_pBody; }
    // The instance posed as the body lies.
    void PoseInstance();
    CDynModel& GetModel() { return m_Model; }

    MdtConstraint* m_pUprightLimit;
    float m_Mass;
    float m_WorldFriction;
    MdtBody* m_pBody;
    CDynModel m_Model;
    DynModelRecord m_ModelRecord;
    int32_t m_EffectFlags;
    FVEC3 m_ModelOffset;
    _MATRIX* m_pPinnedMatrix;
    float m_TimeMadeDynamic;
    FVEC3 m_InertiaBox;
    FVEC3 m_CentreOfMass;
    FVEC3 m_NegatedCentreOfMass;
};

// The simple-body material id, taken at level load.
extern int32_t g_SimpleBodyMaterial;
void RegisterSimpleBodyMaterial();

int32_t SimpleContactCallback(McdModelPair* pair, McdContact* contact, MdtContact* dynamicsContact);
int32_t SimpleWorldContactCallback(McdModelPair* pair, McdContact* contact, MdtContact* dynamicsContact);
// The scrape of a simple body on the world along the segment (world units)
// through the contact: the surface's impact particles and a dust puff, as the
// body's effect flags ask, on a surface that raises them, while the body is
// seen, at most once each time the countdown shared by all simple bodies runs out.
void SimpleContactEffects(McdModelPair* pair, const McdContact* contact, float penetration, const FVEC3& from,
                          const FVEC3& to);
// The shared countdown starts again at 0.25 s from now.
void ResetSimpleContactEffects();
// The shared countdown starts again at 0.25 s, falling from the next scrape:
// as each level's dynamics start.
void RestartSimpleContactEffects();
