#pragma once
// The level's resources that the stat records name: at every level start the
// records forget what they cached for the last level, and what the level
// needs is looked up again in its environment.

#include <cstdint>

class CEnvObject;
class CHLO;
struct WeaponStats;

// The environment's object of the name (found or loaded), or null with
// "Unable to find model %s".
CEnvObject* findStatModel(const char* name);
// The object of the name from the environment's objects, loaded from its
// file when none is there yet; null with "Unable to find model %s".
CEnvObject* findStatModelObject(const char* name);
// The weapon's shadow, then its model slots (the first, then the others),
// each only when named and not yet found.
void resolveStatRecordModels(WeaponStats* record);
// Clears every cached pointer of the records: the level's shut-down calls it,
// so that no record holds an object of a level that is gone while the next
// level makes its soldiers' kit.
void forgetStatModels();
// Clears every cached pointer of the records, then resolves what the level's
// objects and the fist need.
void resolveStatModels();
// The render effect packs of the soldiers' variant (0 UK, 1 US), read through
// the given reader (0 when a file cannot be opened); none on a restart.
void loadLevelStatResources(int32_t (*loadRenderEffects)(const char* fileName), int32_t variant,
                            int32_t restart);
// The catalog build pass (catalog build mode only, once a run): the
// soldiers' kit models, their faces and the render effect packs of both
// variants are read with the character catalog current, so that they go into
// it. variant chooses the faces (0 UK, 1 US).
void loadLevelEnvObjects(int32_t (*loadRenderEffects)(const char* fileName), int32_t variant);
// Opens and closes the first of "<name>.dds", "<name>.png" and "<name>.bmp"
// that opens; nothing when none does.
void checkTextureFileExists(const char* baseName);
