// The squad scene's model as the soldier review shows it: the squad member's
// own model, kept as his soldier was made, in place of the scene's model.

#include "Screens/FeEffects.h"
#include "world/env/EnvInstance.h"

void CFrontEndEffects::ShowSquadMemberModel(int32_t n)
{
    CEnvInstance* shown = GetSquadInstance();
    CBackdrop* globe = m_pGlobeBackdrop.get();
    if (!shown || !globe)
        return;
    CEnvObject* model = GetSquadMemberModel(n);
    // The scene's own model is the first object loaded after the globe's.
    if (!model)
        if (CBackdrop::ObjectSlot* own = globe->GetObjectSlot(m_GlobeObjects))
            model = own->object;
    // An animated model keeps its own when the other has another skeleton.
    if (model && model != shown->m_pObject)
        shown->SetObject(model);
}
