// The mesh sections of object files: the input is read as a static mesh
// section, a skin section and a vertex animation section through the file
// layer; what is accepted is skinned, blended and walked.

#include "FuzzFiles.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/files/FileCache2.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "render/RenderContext.h"
#include "render/mesh/SkinObject.h"
#include "render/mesh/VAnimObject.h"
#include "render/mesh/VBufferObject.h"
#include "render/mesh/VertexBuffer.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"

#include <cstddef>
#include <cstdint>

namespace
{
void Quiet(LogSeverity, const char*, const char*, void*) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // There is no separate initialise function here: the first input runs this lambda once,
    // setting the file layer and log sink before the scratch file exists. Later inputs overwrite
    // that same file.
    static FuzzScratchFile* s_file = []
    {
        InitialiseFileCachesMode(0);
        SetUseSearchPaths(0);
        LogSetSink(Quiet, nullptr);
        return new FuzzScratchFile("mesh.evo");
    }();
    // The context is given the addresses of both managers, so they are declared first and, being
    // statics, are destroyed after it. All three carry over from one input to the next.
    static CTextureManager textures;
    static CMaterialManager materials;
    static CRenderContext context(RenderContextSource{nullptr, &textures, &materials, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr});
    if (!s_file->Write(data, size))
        return 0;
    // Volatile keeps the compiler from dropping the reads whose results go nowhere else.
    volatile uint32_t sum = 0;
    // Each pass reopens the file, so every reader starts at its first byte however far the
    // previous one got.
    for (int pass = 0; pass < 3; ++pass)
    {
        CFileCache2* file = FileOpen(s_file->Path(), 0);
        if (!file)
            return 0;
        if (pass == 0)
        {
            CVBufferObject mesh(&context);
            if (mesh.Read(file, 7))
                for (CVertexBuffer* b = mesh.GetFirstBuffer(); b; b = b->m_pNext)
                {
                    // Indices are followed unchecked, so one beyond the vertices that Read
                    // accepted shows up as an out-of-bounds read.
                    const MESHVERTEX* v = b->LockVertices();
                    const uint16_t* list = b->LockIndices();
                    for (int32_t i = 0; i < b->GetListIndexCount(); ++i)
                        sum = sum + uint32_t(v[list[i]].colour);
                }
        }
        else if (pass == 1)
        {
            CSkinObject skin(&context);
            if (skin.Read(file, 0))
            {
                _MATRIX joints[8];
                for (_MATRIX& m : joints)
                    m.Identity();
                skin.Update(joints, 8);
                skin.ColourizeAt(0xFF00FF00, FVEC3(0, 0, 0), 10.0f);
                sum = sum + uint32_t(skin.GetVertexCount());
            }
        }
        else
        {
            CVAnimObject anim(&context);
            if (anim.Read(file))
                for (CVertexAnim* part = anim.GetFirstPart(); part; part = part->m_pNext)
                {
                    // One position falls between whole frames (2.5) and the other below zero,
                    // whatever frame count the input gave.
                    part->Blend(2.5f);
                    part->Blend(-7.25f);
                    // A part without vertices has no element 0 to read.
                    if (part->m_VertexCount > 0)
                        sum = sum + part->GetWorkVertices()[0].colour;
                }
        }
        // Reached even when Read refuses the input; the pass's mesh object has already been
        // destroyed by then.
        FileClose(file);
    }
    return 0;
}
