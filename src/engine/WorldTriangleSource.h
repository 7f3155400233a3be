#pragma once
// The world's triangles and zone changes as the dynamics ask for them: the
// engine root, above both, installs this source when it creates the engine.

struct EnvTriangleSource;

// The source over the world made by the engine root (g_pEnvironment).
const EnvTriangleSource& GetWorldTriangleSource();
void InstallWorldTriangleSource();
void RemoveWorldTriangleSource();
