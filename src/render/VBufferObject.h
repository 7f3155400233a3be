#pragma once
// A static mesh of an object definition: its vertex buffers as the object
// file's mesh section stores them.

#include <cstdint>

class CFileCache2;

class CVBufferObject
{
public:
    // Reads the mesh section at the file's position: 1 on success, 0 after
    // reporting why.
    int32_t Read(CFileCache2* file, int32_t readFlags);
    // Flag 0x800 on every buffer.
    void MarkAllBuffers();
    // Face neighbour tables for shadow volumes.
    void GenerateObjectFaceConnectivity(int32_t on);
    // Builds and draws the shadow volume of every buffer with shadow data and
    // at most maxEdges silhouette edges.
    void DrawShadowVolumes(int32_t maxEdges);
};
