// Stand-in for the object meshes: no mesh section is read, so an object file
// that carries one is refused as invalid data.

#include "Tessaro3/Core/FileCache2.h"
#include "Tessaro3/Core/Log.h"
#include "render/SkinObject.h"
#include "render/VAnimObject.h"
#include "render/VBufferObject.h"

int32_t CVBufferObject::Read(CFileCache2* file, int32_t)
{
    LogError("CVBufferObject::Read", "%s: mesh section not readable", file->GetName());
    return 0;
}
void CVBufferObject::MarkAllBuffers() {}
void CVBufferObject::GenerateObjectFaceConnectivity(int32_t) {}
void CVBufferObject::DrawShadowVolumes(int32_t) {}

int32_t CVAnimObject::Read(CFileCache2* file)
{
    LogError("CVAnimObject::Read", "%s: mesh section not readable", file->GetName());
    return 0;
}

void CVAnimObject::GetCounts(int32_t* frames, int32_t* vertices, int32_t* buffers) const
{
    *frames = 0;
    *vertices = 0;
    *buffers = 0;
}

int32_t CSkinObject::Read(CFileCache2* file, int32_t)
{
    LogError("CSkinObject::Read", "%s: mesh section not readable", file->GetName());
    return 0;
}
void CSkinObject::Update(const _MATRIX*, int32_t) {}
