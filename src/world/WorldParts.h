#pragma once
// Parts of the world container that other parts of the world fill: the
// vegetation, the glass manager and the height map (world/HeightMap.h).

#include "world/HeightMap.h"

#include <cstdint>

class CEnvInstance;
class CLightList;

class CShrubbery
{
public:
    CShrubbery();
    ~CShrubbery();
    CShrubbery(const CShrubbery&) = delete;
    CShrubbery& operator=(const CShrubbery&) = delete;
    // Queues the shrubs of the instance's vegetation list, lit with the lights given.
    void RenderList(CEnvInstance* instance, const CLightList* lights);
};

class CGlazier
{
public:
    explicit CGlazier(int32_t count);
    ~CGlazier();
    CGlazier(const CGlazier&) = delete;
    CGlazier& operator=(const CGlazier&) = delete;
};

// The glass manager, published by the world container.
extern CGlazier* g_pGlazier;
