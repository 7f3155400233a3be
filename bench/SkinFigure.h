#pragma once
// A 2,000-vertex skinned figure for the skinning benchmarks (a quarter of the
// vertices shared by two joints), and the plain loop that takes every
// vertex's position and normal through its first joint's matrix over the
// same data.

#include "Tessaro3/Core/files/FileCache2.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "render/mesh/SkinObject.h"
#include "tools/common/MeshWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kVertices = 2000;

struct Figure
{
    CSkinObject skin{nullptr};
    std::vector<MESHVERTEX> bind;
    std::vector<uint16_t> joint;
    std::vector<MESHVERTEX> out;
    int jointCount;
    std::vector<_MATRIX> joints;
    bool ready = false;

    explicit Figure(int jointCount_) : jointCount(jointCount_), joints(size_t(jointCount_))
    {
        SkinSpec skinDesc;
        for (int v = 0; v < kVertices; ++v)
        {
            const MESHVERTEX vertex{FVEC3(float(v % 17), float(v % 31), float(v % 7)), FVEC3(0, 1, 0),
                                    0xFFFFFFFF, 0.0f, 0.0f};
            const uint16_t j = uint16_t(v % jointCount);
            if (v % 4 == 0)
                skinDesc.vertices.push_back(
                    {{vertex, j, 0.5f}, {vertex, uint16_t((j + 1) % jointCount), 0.5f}});
            else
                skinDesc.vertices.push_back({{vertex, j, 1.0f}});
            bind.push_back(vertex);
            joint.push_back(j);
            skinDesc.list.insert(skinDesc.list.end(),
                                 {uint16_t(v), uint16_t((v + 1) % kVertices), uint16_t((v + 2) % kVertices)});
        }
        out.resize(kVertices);
        for (int j = 0; j < jointCount; ++j)
        {
            joints[size_t(j)].Identity();
            joints[size_t(j)].RotateY(float(j) * 9.0f);
            joints[size_t(j)].SetTranslation(float(j), 2.0f, -float(j));
        }
        InitialiseFileCachesMode(0);
        SetUseSearchPaths(0);
        const std::string path = "/tmp/q2bench-skin-" + std::to_string(getpid()) + ".evo";
        const std::string bytes = WriteSkinSection(skinDesc);
        if (FILE* f = std::fopen(path.c_str(), "wb"))
        {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        if (CFileCache2* file = FileOpen(path.c_str(), 0))
        {
            ready = skin.Read(file, 0) == 1;
            FileClose(file);
        }
        std::remove(path.c_str());
    }

    // Every vertex through its first joint's matrix of the given ones.
    void Plain(const _MATRIX* matrices)
    {
        for (int v = 0; v < kVertices; ++v)
        {
            const _MATRIX& m = matrices[joint[size_t(v)]];
            m.TransformPoint(bind[size_t(v)].position, out[size_t(v)].position);
            m.TransformNormal(bind[size_t(v)].normal, out[size_t(v)].normal);
        }
        benchmark::DoNotOptimize(out.data());
    }
    void Plain() { Plain(joints.data()); }
    // Skins with the given joint matrices (as many as the figure's joints).
    void Skin(const _MATRIX* matrices)
    {
        skin.Update(matrices, jointCount);
        benchmark::DoNotOptimize(skin.LockOutput());
    }
    void Skin() { Skin(joints.data()); }
};
} // namespace
