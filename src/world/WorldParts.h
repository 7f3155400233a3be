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
    // Queues the shrubs of the instance's vegetation list with its lights.
    void RenderList(const CEnvInstance* instance, const CLightList* lights);
    CShrubbery(const CShrubbery&) = delete;
    CShrubbery& operator=(const CShrubbery&) = delete;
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
