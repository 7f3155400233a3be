/*
 * Loads an EVO file: LoadEvoObjectFileAs opens it and owns the clean-up, ReadEvoObject builds the
 * chain of levels, and ReadInEnvObjectLevel fills one level from the bytes at the read position.
 * Each read moves that position, so fields have to be taken in file order even when their value is
 * not used. Counts and sizes are held against the bytes left before memory is taken for them here.
 * A failing reader leaves what it has attached to the level in place, and the outermost function
 * frees the object. Loading needs a render context with texture and material managers.
 */
#include "world/files/ObjectFile.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/NameKey.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "Tessaro3/Core/files/FileCache2.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/geometry/BSPTree.h"
#include "render/RenderContext.h"
#include "render/mesh/SkinObject.h"
#include "render/mesh/VAnimObject.h"
#include "render/mesh/VBufferObject.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/files/LoadingProgress.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace
{
EvoLoadTextCallback s_LoadText = nullptr;

// Bytes of the file not yet read: every count read from the file is checked
// against them before anything is allocated or read for it.
uint64_t Remaining(CFileCache2* file)
{
    const int32_t size = FileGetSize(file);
    const uint32_t at = file->GetReadPosition();
    // Testing size against position first keeps the unsigned subtraction from wrapping; a size of
    // 0 or less counts as nothing left.
    return size > 0 && uint32_t(size) > at ? uint32_t(size) - at : 0;
}

bool ReadI32(CFileCache2* file, int32_t& out)
{
    out = 0;
    return FileRead(&out, 4, 1, file) == 1;
}

bool ReadF32s(CFileCache2* file, float* out, uint32_t count)
{
    return FileRead(out, 4, count, file) == count;
}

bool ReadTag(CFileCache2* file, char tag[4])
{
    return FileRead(tag, 1, 4, file) == 4;
}

// A fixed-size name field; the stored text need not end inside the field.
bool ReadName(CFileCache2* file, char* out, uint32_t fieldBytes)
{
    if (FileRead(out, 1, fieldBytes, file) != fieldBytes)
        return false;
    out[fieldBytes] = 0;
    return true;
}

int32_t Invalid(CFileCache2* file, const char* reason)
{
    LogError("ReadInEnvObjectLevel", "%s: %s", file->GetName(), reason);
    return EVO_INVALID_DATA;
}

// The layout is a four-byte tag, two corners and six planes of four floats, 124 bytes in all. The
// tag is read to get past it and not compared.
bool ReadBox(CFileCache2* file, AABBOX& box)
{
    char tag[4];
    float values[6];
    FPLANE planes[6];
    if (!ReadTag(file, tag) || !ReadF32s(file, values, 6) || !ReadF32s(file, &planes[0].a, 24))
        return false;
    box.Set(FVEC3(values[0], values[1], values[2]), FVEC3(values[3], values[4], values[5]));
    // Copied after Set, so the planes from the file are the ones the box ends up with.
    std::memcpy(box.planes, planes, sizeof planes);
    return true;
}

bool ReadSphere(CFileCache2* file, BSPHERE& sphere)
{
    char tag[4];
    float values[4];
    if (!ReadTag(file, tag) || !ReadF32s(file, values, 4))
        return false;
    sphere.Set(FVEC3(values[0], values[1], values[2]), values[3]);
    return true;
}

// One stored collision tree: kept when wanted, else read past.
int32_t ReadCollisionTree(CFileCache2* file, CEnvObject* level, bool keep)
{
    uint8_t header[FBSPTREE_HEADER_BYTES];
    if (FileRead(header, 1, sizeof header, file) != sizeof header)
        return Invalid(file, "collision tree header is cut short");
    // The header's second word is the size of the image that follows it.
    const uint32_t imageBytes = LoadLE32(header + 4);
    if (imageBytes > Remaining(file))
        return Invalid(file, "collision tree is larger than the rest of the file");
    // An unwanted tree still has to be passed over in full, because the next entry starts right
    // behind it.
    if (!keep)
    {
        FileRead(nullptr, 1, imageBytes, file);
        return EVO_MORE_LEVELS;
    }
    std::vector<uint8_t, OwnedAllocator<uint8_t>> block{OwnedAllocator<uint8_t>("ReadInEnvObjectLevel")};
    block.resize(sizeof header + size_t(imageBytes));
    std::memcpy(block.data(), header, sizeof header);
    if (FileRead(block.data() + sizeof header, 1, imageBytes, file) != imageBytes)
        return Invalid(file, "collision tree is cut short");
    FBSPTree* tree = ReadFBSPTreeFromMemory(block.data(), block.size(), nullptr);
    if (!tree)
        return Invalid(file, "collision tree is damaged");
    // If several trees of a level are kept, the last one wins and the earlier one is freed.
    if (level->m_pTree)
        FreeFBSPTree(level->m_pTree);
    level->m_pTree = tree;
    // Here EVO_MORE_LEVELS merely means success; the level's own result is decided by its end tag.
    return EVO_MORE_LEVELS;
}

bool IsNoShadowName(const char* name)
{
    return strcasecmp(name, "NOSHADOW") == 0 || strcasecmp(name, "(NULL)") == 0;
}
} // namespace

void SetEvoLoadTextCallback(EvoLoadTextCallback callback)
{
    s_LoadText = callback;
}

void ShowLoadingText(const char* what, const char* name)
{
    if (!s_LoadText)
        return;
    char text[RESOLVED_NAME_SIZE + 32];
    std::snprintf(text, sizeof text, "Loading %s \"%s\"", what, name);
    s_LoadText(text);
}

int32_t ReadVec3(FVEC3& out, CFileCache2* file)
{
    float values[3] = {};
    const int32_t ok = ReadF32s(file, values, 3);
    out = FVEC3(values[0], values[1], values[2]);
    return ok;
}

// Returns null on failure and a record with count 0 for an empty list, which is how the caller
// tells the two apart. The caller takes ownership of the record, its nodes and its matrices.
EvoTransformData* ReadTransformData(CFileCache2* file)
{
    // Position 3, ignored 6 and rotation 4 make 13 floats, 52 bytes a node. Ten nodes therefore
    // need 520 bytes left, and the 64-bit product below cannot wrap for any count.
    constexpr uint32_t kNodeBytes = 13 * 4;
    char tag[4];
    int32_t count = 0;
    if (!ReadTag(file, tag) || !ReadI32(file, count))
        return nullptr;
    if (count < 0 || uint64_t(count) * kNodeBytes > Remaining(file))
    {
        LogError("ReadTransformData", "%s: %d node transforms do not fit the file", file->GetName(), count);
        return nullptr;
    }
    TrackedPtr<EvoTransformData> data = TrackedNew<EvoTransformData>("ReadTransformData", MEMCAT_DEFAULT,
                                                                     EvoTransformData{0, nullptr, nullptr});
    TrackedArray<EvoTransformNode> nodes =
        TrackedNewArray<EvoTransformNode>("ReadTransformData", MEMCAT_DEFAULT, size_t(count));
    if (!data || (count > 0 && !nodes))
    {
        LogError("ReadTransformData", "%s: no memory for %d node transforms", file->GetName(), count);
        return nullptr;
    }
    for (int32_t i = 0; i < count; i++)
    {
        float ignored[6];
        float rotation[4];
        ReadVec3(nodes[i].position, file);
        ReadF32s(file, ignored, 6);
        // The two reads before this one are not checked on their own; if the data ends in them,
        // this one comes up short and fails the list.
        if (!ReadF32s(file, rotation, 4))
        {
            LogError("ReadTransformData", "%s: node transforms are cut short", file->GetName());
            return nullptr;
        }
        nodes[i].rotation = QUATERNION{rotation[0], rotation[1], rotation[2], rotation[3]};
    }
    // Taken only after the last file read, since this raw pool pointer has no holder to free it on
    // an early return.
    _MATRIX* matrices = count > 0 ? g_MatrixPool.NewArray(count) : nullptr;
    if (count > 0 && !matrices)
    {
        LogError("ReadTransformData", "%s: no memory for %d node matrices", file->GetName(), count);
        return nullptr;
    }
    for (int32_t i = 0; i < count; i++)
    {
        matrices[i].FromQuaternion(nodes[i].rotation);
        matrices[i].SetTranslation(nodes[i].position);
    }
    data->count = count;
    data->nodes = nodes.release();
    data->matrices = matrices;
    return data.release();
}

// Fills level from the file and tells by the end tag whether another follows. The level needs its
// render context set beforehand; root is the first level of the chain and is the same object as
// level on the first call.
int32_t ReadInEnvObjectLevel(CFileCache2* file, CEnvObject* root, CEnvObject* level, int32_t expectedType)
{
    char tag[4];
    if (!ReadTag(file, tag))
        return Invalid(file, "level tag is missing");
    if (std::memcmp(tag, "EOBJ", 4) != 0)
        return Invalid(file, "level does not start with EOBJ");

    // The minor number is stored before the major one, and the log below prints them the other way
    // round. Majors 0 and 3 are accepted, with a single minor.
    uint16_t versions[2] = {};
    char objectName[EVO_NAME_BYTES + 1];
    if (FileRead(versions, 2, 2, file) != 2 || !ReadName(file, objectName, EVO_NAME_BYTES))
        return Invalid(file, "level header is cut short");
    level->SetName(objectName);
    if ((versions[1] != 0 && versions[1] != 3) || versions[0] != EVO_MINOR_VERSION)
    {
        LogError("ReadInEnvObjectLevel", "%s: version %u.%u is not read", file->GetName(), versions[1],
                 versions[0]);
        return EVO_WRONG_VERSION;
    }

    char nodeName[EVO_NAME_BYTES + 1];
    int32_t nodeHash = 0;
    int32_t type = 0;
    if (!ReadName(file, nodeName, EVO_NAME_BYTES) || !ReadI32(file, nodeHash) || !ReadI32(file, type))
        return Invalid(file, "level header is cut short");
    level->m_NodeHash = uint32_t(nodeHash);
    level->m_Type = type;
    // Only these four types are checked here, and on every level, so a file expected to be a
    // landscape may hold landscape levels only. Any other expected type passes here and is left to
    // LoadEvoObjectFileAs.
    if (expectedType == OTYPE_LANDSCAPE && type != OTYPE_LANDSCAPE)
        return EVO_NOT_LANDSCAPE;
    if (expectedType == OTYPE_ENV && type != OTYPE_ENV)
        return EVO_NOT_ENV;
    if (expectedType == OTYPE_TRANSFORMANIM && type != OTYPE_TRANSFORMANIM)
        return EVO_NOT_TRANSFORMANIM;
    if (expectedType == OTYPE_VERTEXANIM && type != OTYPE_VERTEXANIM)
        return EVO_NOT_VERTEXANIM;

    // Words 2 and 3, counted from 0, are read to keep the position and not stored.
    int32_t values[7] = {};
    for (int32_t& value : values)
        if (!ReadI32(file, value))
            return Invalid(file, "level header is cut short");
    level->m_Flags = uint32_t(values[0]);
    level->m_MeshKind = values[1];
    // Compared without taking the magnitude, which the most negative value lacks.
    level->m_LevelValue = (values[4] > 1000 || values[4] < -1000) ? 1 : values[4];
    level->m_SolidTypes[0] = values[5];
    level->m_SolidTypes[1] = values[6];
    level->SetConnectorFlags(nodeName);

    char parentName[EVO_NAME_BYTES + 1];
    if (!ReadName(file, parentName, EVO_NAME_BYTES))
        return Invalid(file, "parent name is cut short");
    level->m_pParentLevel = nullptr;
    // A landscape level other than the root hangs under the root; a level of another type that
    // names ROOT has no parent.
    if (std::strcmp(parentName, "ROOT") == 0)
    {
        if (type == OTYPE_LANDSCAPE && level != root)
            level->m_pParentLevel = root;
    }
    else
    {
        // Only levels read before this one can be its parent: a level naming
        // itself, or one further on, would make the hierarchy a loop.
        const uint32_t parentHash = HashName(parentName);
        // The hash stored in the file for each level is compared with HashName of the parent's
        // name. A missing parent is logged and leaves the pointer null, but the level is still
        // read.
        for (CEnvObject* other = root; other && other != level; other = other->m_pNextLevel)
            if (other->m_NodeHash == parentHash)
            {
                level->m_pParentLevel = other;
                break;
            }
        if (!level->m_pParentLevel)
            LogError("ReadInEnvObjectLevel",
                     "Failed to find parent for EVO node\nObject %s\nNode %s\n,Parent %s\n", objectName,
                     nodeName, parentName);
    }

    int32_t bodyPartMask = 0;
    int32_t nodeIndex = 0;
    int32_t nameCount = 0;
    if (!ReadI32(file, bodyPartMask) || !ReadI32(file, nodeIndex) || !ReadI32(file, nameCount))
        return Invalid(file, "node fields are cut short");
    // Node indexes address the rest-pose scratch of node matrices.
    if (nodeIndex < -1 || nodeIndex >= NODE_MATRIX_SCRATCH)
        return Invalid(file, "node index lies outside the node matrices");
    level->m_BodyPartMask = uint32_t(bodyPartMask);
    level->m_NodeIndex = nodeIndex;
    if (nameCount < 0 || uint64_t(nameCount) * (EVO_TEXT_BYTES + 4) > Remaining(file))
        return Invalid(file, "name list count does not fit the file");
    level->m_NameListCount = nameCount;
    // The names themselves are passed over; only their count is kept. The 32-bit product cannot
    // wrap, as the check above has shown that it fits the file.
    FileRead(nullptr, 1, uint32_t(nameCount) * (EVO_TEXT_BYTES + 4), file);

    // hasTransform is read here but acted on near the end, because the transforms themselves stand
    // after the collision entries. The text field is read for its place only.
    int32_t hasTransform = 0;
    char text[EVO_TEXT_BYTES + 1];
    char shadowName[EVO_TEXT_BYTES + 1];
    int32_t collisionCount = 0;
    int32_t pointCount = 0;
    if (!ReadI32(file, hasTransform) || !ReadName(file, text, EVO_TEXT_BYTES) ||
        !ReadName(file, shadowName, EVO_TEXT_BYTES) || !ReadI32(file, collisionCount) ||
        !ReadI32(file, pointCount))
        return Invalid(file, "level fields are cut short");
    if (!IsNoShadowName(shadowName))
    {
        const size_t length = std::strlen(shadowName) + 1;
        TrackedArray<char> copy = TrackedNewArray<char>("ReadInEnvObjectLevel", MEMCAT_DEFAULT, length);
        if (!copy)
            return Invalid(file, "no memory for the shadow name");
        std::memcpy(copy.get(), shadowName, length);
        level->m_pShadowName = copy.release();
    }
    // Each collision entry takes at least its two words.
    if (collisionCount < 0 || uint64_t(collisionCount) * 8 > Remaining(file))
        return Invalid(file, "collision entry count does not fit the file");
    level->m_CollisionCount = collisionCount;
    // A list of 3 points needs 36 bytes plus 20 for the five words behind it, 56 in all; with a
    // count of 0 neither is in the file.
    if (pointCount < 0 || (pointCount > 0 && uint64_t(pointCount) * 12 + 20 > Remaining(file)))
        return Invalid(file, "point count does not fit the file");
    if (pointCount > 0)
    {
        TrackedArray<FVEC3> points =
            TrackedNewArray<FVEC3>("ReadInEnvObjectLevel", MEMCAT_DEFAULT, size_t(pointCount));
        TrackedArray<int32_t> five = TrackedNewArray<int32_t>("ReadInEnvObjectLevel", MEMCAT_DEFAULT, 5);
        if (!points || !five)
            return Invalid(file, "no memory for the point list");
        for (int32_t i = 0; i < pointCount; i++)
            ReadVec3(points[i], file);
        // Also catches a point list that ended early, since the point reads are not checked one by
        // one.
        if (FileRead(five.get(), 4, 5, file) != 5)
            return Invalid(file, "point list is cut short");
        level->m_PointCount = pointCount;
        level->m_pPoints = points.release();
        level->m_pFiveValues = five.release();
    }

    const CRenderContext* resources = level->m_pResources;
    if (!resources || !resources->GetTextures() || !resources->GetMaterials())
        return Invalid(file, "no texture and material managers to read the lists into");
    if (!resources->GetTextures()->ReadTEXL(file) || !resources->GetMaterials()->ReadMATL(file))
        return EVO_INVALID_DATA;

    if (!ReadBox(file, level->m_BoxA) || !ReadSphere(file, level->m_SphereA) ||
        !ReadBox(file, level->m_BoxB) || !ReadSphere(file, level->m_SphereB))
        return Invalid(file, "bounds are cut short");

    // The mesh is attached to the level before it is read, so a failed read leaves it for the
    // level's clean-up. Any other mesh kind takes nothing from the file here.
    switch (level->m_MeshKind)
    {
    case MESHKIND_STATIC:
    case MESHKIND_STATIC_ANIMATED:
        level->m_pVBuffer =
            TrackedNew<CVBufferObject>("ReadInEnvObjectLevel", MEMCAT_DEFAULT, level->m_pResources).release();
        if (!level->m_pVBuffer || !level->m_pVBuffer->Read(file, 7))
            return EVO_INVALID_DATA;
        break;
    case MESHKIND_VERTEXANIM:
        level->m_pVAnim =
            TrackedNew<CVAnimObject>("ReadInEnvObjectLevel", MEMCAT_DEFAULT, level->m_pResources).release();
        if (!level->m_pVAnim || !level->m_pVAnim->Read(file))
            return EVO_INVALID_DATA;
        break;
    case MESHKIND_SKINNED:
        level->m_pSkin =
            TrackedNew<CSkinObject>("ReadInEnvObjectLevel", MEMCAT_DEFAULT, level->m_pResources).release();
        if (!level->m_pSkin || !level->m_pSkin->Read(file, 0))
            return EVO_INVALID_DATA;
        break;
    default:
        break;
    }

    const bool birdStatic = strcasecmp(objectName, "BIRD_STATIC") == 0;
    for (int32_t i = 0; i < collisionCount; i++)
    {
        int32_t hasTree = 0;
        int32_t detail = 0;
        if (!ReadI32(file, hasTree) || !ReadI32(file, detail))
            return Invalid(file, "collision entries are cut short");
        if (!hasTree)
            continue;
        // A tree is kept for detail 0 unless the level is a vertex animation; an object named
        // BIRD_STATIC keeps its trees at any detail. The connector flag rules out both. For
        // example, detail 1 on an ordinary static mesh is read past.
        const bool keep = !(level->m_Flags & EOFLAG_CONNECTOR) &&
                          ((detail == 0 && level->m_MeshKind != MESHKIND_VERTEXANIM) || birdStatic);
        if (ReadCollisionTree(file, level, keep) != EVO_MORE_LEVELS)
            return EVO_INVALID_DATA;
    }
    // Set after the loop, because a later entry may free the tree an earlier one left.
    level->m_pTreeInUse = level->m_pTree;

    if (hasTransform)
    {
        level->m_pTransform = ReadTransformData(file);
        if (!level->m_pTransform)
            return EVO_INVALID_DATA;
    }

    // A root with the shadow-volume flag would become its own shadow level,
    // and the shadow walk would follow that link for ever.
    if ((level->m_Flags & EOFLAG_SHADOW_VOLUME) && root->m_Type == OTYPE_ENV && level != root)
    {
        root->m_pShadowLevel = level;
        root->m_Flags |= EOFLAG_HAS_SHADOW;
        if (level->m_pVBuffer)
            level->m_pVBuffer->GenerateObjectFaceConnectivity(1);
    }

    if (!ReadTag(file, tag))
        return Invalid(file, "end tag is missing");
    // The end tag decides: DONE closes the file's chain, and any other four bytes mean that
    // another level follows.
    return std::memcmp(tag, "DONE", 4) == 0 ? EVO_LAST_LEVEL : EVO_MORE_LEVELS;
}

// Reads levels until one ends with DONE, linking each to the one before. Gives 1 on success; on 0
// the levels read so far stay linked to first, for the caller to free.
int32_t ReadEvoObject(CEnvObject* first, CFileCache2* file, const char* name, int32_t expectedType, int32_t,
                      int32_t)
{
    CEnvObject* previous = nullptr;
    CEnvObject* current = first;
    for (;;)
    {
        const int32_t result = ReadInEnvObjectLevel(file, first, current, expectedType);
        LoadingProgressStep(nullptr);
        // Collision-mesh levels behind the root are dropped once read. With levels A, B and C
        // where B is one, current steps back to A and C is then linked behind A; if B was the
        // last, A ends the chain. The links to B from the chain and from the root's shadow pointer
        // are cleared before B is freed.
        if (result >= 0 && (current->m_Flags & EOFLAG_COLLISION_MESH))
        {
            if (current == first)
                LogWarning("ReadEvoObject", "Oh No! it's a root object and a bsp mesh, what do I do??");
            else
            {
                previous->m_pNextLevel = nullptr;
                if (first->m_pShadowLevel == current)
                {
                    first->m_pShadowLevel = nullptr;
                    first->m_Flags &= ~EOFLAG_HAS_SHADOW;
                }
                current->Free();
                g_EnvObjectPool.Delete(&current);
                current = previous;
            }
        }
        switch (result)
        {
        case EVO_MORE_LEVELS:
        {
            CEnvObject* next = g_EnvObjectPool.New();
            if (!next)
            {
                LogError("ReadEvoObject", "%s.evo: no memory for another level", name);
                return 0;
            }
            next->SetDefaults(first->m_pResources);
            // Linked before it is read, so a failure leaves the half-read level reachable from
            // first.
            current->m_pNextLevel = next;
            previous = current;
            current = next;
            continue;
        }
        case EVO_NOT_VERTEXANIM:
            LogError("ReadEvoObject", "%s.evo is not expected type, expected OTYPE_VERTEXANIM\n", name);
            return 0;
        case EVO_NOT_TRANSFORMANIM:
            LogError("ReadEvoObject", "%s.evo is not expected type, expected OTYPE_TRANSFORMANIM\n", name);
            return 0;
        case EVO_NOT_ENV:
            LogError("ReadEvoObject", "%s.evo is not expected type, expected OTYPE_ENV\n", name);
            return 0;
        case EVO_NOT_LANDSCAPE:
            LogError("ReadEvoObject", "%s.evo is not expected type, expected OTYPE_LANDSCAPE\n", name);
            return 0;
        case EVO_INVALID_DATA:
            LogError("ReadEvoObject", "%s.evo has invalid data\nAttempting rebuild from .pi2 data", name);
            return 0;
        case EVO_LAST_LEVEL:
            break;
        default:
            return 0;
        }
        break;
    }

    // The rest pose is computed from first, so this pass waits until the whole chain is linked.
    for (CEnvObject* level = first; level; level = level->m_pNextLevel)
    {
        if ((level->m_Flags & EOFLAG_MARK_BUFFERS) && level->m_pVBuffer)
            level->m_pVBuffer->MarkAllBuffers();
        if (level->m_MeshKind == MESHKIND_SKINNED && level->m_pSkin)
        {
            _MATRIX scratch[NODE_MATRIX_SCRATCH];
            if (first->ComputeRestPose(scratch))
                level->m_pSkin->Update(scratch, NODE_MATRIX_SCRATCH);
        }
    }
    return 1;
}

CEnvObject* LoadEvoObjectFile(int32_t expectedType, const char* name, CRenderContext* resources,
                              int32_t value1, int32_t value2)
{
    return LoadEvoObjectFileAs(expectedType, name, resources, value1, value2, "object");
}

// Returns a pooled object, or null after logging. An expected type of -1 accepts any type. The
// environment is not given the object here, only its counter is raised; whoever lets go of the
// object has to do what the failure path does, Free and then Delete on the pool.
CEnvObject* LoadEvoObjectFileAs(int32_t expectedType, const char* name, CRenderContext* resources,
                                int32_t value1, int32_t value2, const char* loadingWhat)
{
    char fileName[RESOLVED_NAME_SIZE];
    std::snprintf(fileName, sizeof fileName, "%s", name);
    char title[RESOLVED_NAME_SIZE];
    std::snprintf(title, sizeof title, "%s", GetPathTitle(name));
    // A name that cannot take the extension is handled like a file that does not open: file,
    // object and ok stay empty and the failure path below runs.
    const bool named = ReplaceExtension(fileName, ".evo", sizeof fileName) != 0;
    CFileCache2* file = named ? FileOpen(fileName, 0) : nullptr;
    CEnvObject* object = file ? g_EnvObjectPool.New() : nullptr;
    int32_t ok = 0;
    if (object)
    {
        object->SetDefaults(resources);
        ShowLoadingText(loadingWhat, name);
        const uint32_t callerWord = GetFPUControlWord();
        RestoreFPUControlWord();
        // The final comparison covers expected types that the level reader does not check itself.
        ok = ReadEvoObject(object, file, title, expectedType, value1, value2) &&
             (expectedType == -1 || object->m_Type == expectedType);
        if (ok)
            SetFPUControlWord(callerWord);
    }
    if (file)
        FileClose(file);
    if (!ok)
    {
        if (object)
        {
            object->Free();
            g_EnvObjectPool.Delete(&object);
        }
        LogError(
            "LoadEvoObjectFile",
            "Attempting to re-compile EVO file for \"%s\" in release build\nYou need to run a debug build "
            "or use the MakeEvo tool to rebuild EVO's",
            name);
        return nullptr;
    }
    if (object->m_Type == OTYPE_TRANSFORMANIM)
        object->SetHitRegions();
    // Objects may be loaded while no environment exists; those are not counted.
    if (g_pEnvironment)
        g_pEnvironment->m_LoadedObjectCount++;
    return object;
}
