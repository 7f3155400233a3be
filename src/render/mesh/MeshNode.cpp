/*
 * Sends a node's draw to the mesh it holds and keeps the one global time that the vertex-animated
 * branch reads, so that time must be set before the node is drawn.
 */
#include "render/mesh/MeshNode.h"

#include "render/mesh/SkinObject.h"
#include "render/mesh/VAnimObject.h"
#include "render/mesh/VBufferObject.h"

namespace
{
float s_NodeTime = 0.0f;
} // namespace

void SetMeshNodeTime(float time)
{
    s_NodeTime = time;
}

float GetMeshNodeTime()
{
    return s_NodeTime;
}

void DrawMeshNode(const MeshNode& node, CTexturePage* texture, const CDrawOptions* options)
{
    if (node.skin)
        node.skin->Render(texture);
    else if (node.vertexAnim)
        node.vertexAnim->Render(s_NodeTime, 0, texture, nullptr);
    else if (node.buffers)
        node.buffers->Render(texture, options, node.centre, nullptr);
}
