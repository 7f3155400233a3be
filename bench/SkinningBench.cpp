// Skinning a 2,000-vertex figure over 40 joints per frame (a quarter of the
// vertices shared by two joints), against a plain loop that takes every
// vertex's position and normal through its first joint's matrix over the
// same data, in the same run (goal: skinning costs at most 1.5x).

#include "Tessaro3/Core/files/FileCache2.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "render/mesh/SkinObject.h"
#include "tools/common/MeshWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kVertices = 2000;
constexpr int kJoints = 40;

struct Figure
{
    CSkinObject skin{nullptr};
    std::vector<MESHVERTEX> bind;
    std::vector<uint16_t> joint;
    std::vector<MESHVERTEX> out;
    _MATRIX joints[kJoints];
    bool ready = false;

    Figure()
    {
        SkinSpec skinDesc;
        for (int v = 0; v < kVertices; ++v)
        {
            const MESHVERTEX vertex{FVEC3(float(v % 17), float(v % 31), float(v % 7)), FVEC3(0, 1, 0),
                                    0xFFFFFFFF, 0.0f, 0.0f};
            const uint16_t j = uint16_t(v % kJoints);
            if (v % 4 == 0)
                skinDesc.vertices.push_back({{vertex, j, 0.5f}, {vertex, uint16_t((j + 1) % kJoints), 0.5f}});
            else
                skinDesc.vertices.push_back({{vertex, j, 1.0f}});
            bind.push_back(vertex);
            joint.push_back(j);
            skinDesc.list.insert(skinDesc.list.end(),
                                 {uint16_t(v), uint16_t((v + 1) % kVertices), uint16_t((v + 2) % kVertices)});
        }
        out.resize(kVertices);
        for (int j = 0; j < kJoints; ++j)
        {
            joints[j].Identity();
            joints[j].RotateY(float(j) * 9.0f);
            joints[j].SetTranslation(float(j), 2.0f, -float(j));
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

    void Plain()
    {
        for (int v = 0; v < kVertices; ++v)
        {
            const _MATRIX& m = joints[joint[size_t(v)]];
            m.TransformPoint(bind[size_t(v)].position, out[size_t(v)].position);
            m.TransformNormal(bind[size_t(v)].normal, out[size_t(v)].normal);
        }
        benchmark::DoNotOptimize(out.data());
    }
    void Skin()
    {
        skin.Update(joints, kJoints);
        benchmark::DoNotOptimize(skin.LockOutput());
    }
};

Figure& Shared()
{
    static Figure figure;
    return figure;
}

void SkinFigure(benchmark::State& state)
{
    Figure& f = Shared();
    if (!f.ready)
        return state.SkipWithError("the figure was not read");
    for (auto _ : state)
        f.Skin();
}
BENCHMARK(SkinFigure);

void PlainMatrixLoop(benchmark::State& state)
{
    Figure& f = Shared();
    for (auto _ : state)
        f.Plain();
}
BENCHMARK(PlainMatrixLoop);

// Both alternated within one benchmark: "ratio" is skinning's time over the
// plain loop's (goal: at most 1.5).
void SkinningRatio(benchmark::State& state)
{
    Figure& f = Shared();
    if (!f.ready)
        return state.SkipWithError("the figure was not read");
    using Clock = std::chrono::steady_clock;
    Clock::duration skinned{}, plain{};
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        f.Skin();
        const auto t1 = Clock::now();
        f.Plain();
        const auto t2 = Clock::now();
        skinned += t1 - t0;
        plain += t2 - t1;
    }
    state.counters["ratio"] = plain.count() ? double(skinned.count()) / double(plain.count()) : 0.0;
}
BENCHMARK(SkinningRatio);
} // namespace
