#pragma once
// The per-level rigid-body dynamics, made when the pool sizes file is read.

class CDynamicsManager
{
public:
    CDynamicsManager();
    ~CDynamicsManager();
    CDynamicsManager(const CDynamicsManager&) = delete;
    CDynamicsManager& operator=(const CDynamicsManager&) = delete;
};

extern CDynamicsManager* g_pDynamicsManager;
