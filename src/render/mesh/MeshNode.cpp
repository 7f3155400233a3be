#include "render/mesh/MeshNode.h"

#include "render/mesh/SkinObject.h"
#include "render/mesh/VAnimObject.h"
#include "render/mesh/VBufferObject.h"

void DrawMeshNode(const MeshNode& node, CTexturePage* texture, const CDrawOptions* options)
{
    if (node.skin)
        node.skin->Render(texture);
    else if (node.vertexAnim)
        node.vertexAnim->Render(0.0f, 0, texture, nullptr);
    else if (node.buffers)
        node.buffers->Render(texture, options, node.centre, nullptr);
}
