#pragma once
// Drawing the mesh of one model node with the device's current world matrix.
// A node holds one of three meshes: a skin (drawn with the given texture or
// its own), a vertex-animated mesh (drawn at the time of the instance being
// drawn) or a static mesh (drawn, or queued when transparent, with the
// texture, the draw options and the node's sphere centre as the queuing
// offset). The layer that knows the model nodes fills the record.

#include <cstdint>

class CSkinObject;
class CTexturePage;
class CVAnimObject;
class CVBufferObject;
struct CDrawOptions;

struct MeshNode
{
    CSkinObject* skin;
    CVAnimObject* vertexAnim;
    CVBufferObject* buffers;
    const float* centre; // three floats, or none
};

// Draws the first mesh the record holds, in the order skin, vertex-animated,
// static; nothing when it holds none.
void DrawMeshNode(const MeshNode& node, CTexturePage* texture, const CDrawOptions* options);

// The vertex-animation time (in frames) of the instance whose nodes are being
// drawn: a vertex-animated mesh drawn through a node shows it. The drawing
// instance sets it for the length of its draw (MeshNodeTime); 0 otherwise.
void SetMeshNodeTime(float time);
float GetMeshNodeTime();

class MeshNodeTime
{
public:
    explicit MeshNodeTime(float time) : m_Saved(GetMeshNodeTime()) { SetMeshNodeTime(time); }
    ~MeshNodeTime() { SetMeshNodeTime(m_Saved); }
    MeshNodeTime(const MeshNodeTime&) = delete;
    MeshNodeTime& operator=(const MeshNodeTime&) = delete;

private:
    float m_Saved;
};
