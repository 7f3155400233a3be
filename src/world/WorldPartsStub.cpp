// Stand-in for the vegetation and glass: they hold nothing.

#include "world/WorldParts.h"

CGlazier* g_pGlazier = nullptr;

CShrubbery::CShrubbery() = default;
CShrubbery::~CShrubbery() = default;
void CShrubbery::RenderList(CEnvInstance*, const CLightList*) {}
CGlazier::CGlazier(int32_t) {}
CGlazier::~CGlazier() = default;
