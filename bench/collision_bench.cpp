// Timings of the world collision queries over a built-in level, and of reading its file.
#include "physics/collision_polys.h"
#include "physics/collision_skin.h"
#include "tools/databuild/level_collision_files.h"
#include "tools/databuild/level_design.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int LEVEL = 0;

struct LoadedLevel
{
    std::vector<uint8_t> bytes = BuildLevelCollisionFile(LEVEL);
    LevelGeometry geometry;
    LoadedLevel()
    {
        BuildLevelGeometry(GetLevelDesign(LEVEL), &geometry);
        ReadWorldCollision(bytes.data(), bytes.size());
    }
};

LoadedLevel& Level()
{
    static LoadedLevel level;
    return level;
}

// Eye-height points along the road, every 97 units.
std::vector<CentrelineSample> RoadSamples()
{
    std::vector<CentrelineSample> out;
    for (float d = 0.0f; d < Level().geometry.length; d += 97.0f)
    {
        out.push_back(SampleCentreline(Level().geometry, d, 0));
    }
    return out;
}

void BM_ReadLevelCollision(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = Level().bytes;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ReadWorldCollision(bytes.data(), bytes.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadLevelCollision);

// A camera's line of sight: 1500 units ahead along the road, over several cells.
void BM_IsLineClearAlongRoad(benchmark::State& state)
{
    Level();
    std::vector<CentrelineSample> samples = RoadSamples();
    size_t i = 0;
    for (auto _ : state)
    {
        const CentrelineSample& s = samples[i++ % samples.size()];
        Vector a = AddVectors(s.position, {0, -30, 0});
        Vector b = AddVectors(a, ScaleVector(s.direction, 1500.0f));
        benchmark::DoNotOptimize(IsLineClear(&a, &b));
    }
}
BENCHMARK(BM_IsLineClearAlongRoad);

// A ray down onto the road, as a shadow or a spark finds the ground.
void BM_LineHitsWorldDown(benchmark::State& state)
{
    Level();
    std::vector<CentrelineSample> samples = RoadSamples();
    size_t i = 0;
    for (auto _ : state)
    {
        const CentrelineSample& s = samples[i++ % samples.size()];
        Vector a = AddVectors(s.position, {0, -200, 0});
        Vector b = AddVectors(s.position, {0, 200, 0});
        float f;
        const Plane* plane;
        LineHitsWorld(&a, &b, &f, &plane);
        benchmark::DoNotOptimize(f);
    }
}
BENCHMARK(BM_LineHitsWorldDown);

// A wheel-sized sphere against every polygon of its cell, as one body's world test does.
void BM_SphereAgainstCell(benchmark::State& state)
{
    Level();
    std::vector<CentrelineSample> samples = RoadSamples();
    size_t i = 0;
    int64_t polys = 0;
    for (auto _ : state)
    {
        const CentrelineSample& s = samples[i++ % samples.size()];
        Vector c1 = AddVectors(s.position, {0, -11, 0});
        Vector c0 = AddVectors(c1, ScaleVector(s.direction, -4.0f));
        const GridCell* cell = GetGridCell(&c1);
        int contacts = 0;
        for (int k = 0; cell && k < cell->PolyCount; ++k)
        {
            SphereContact contact;
            contacts += SphereHitsPoly(&c0, &c1, 12.0f, GetCellPoly(cell->Entries[k]), &contact);
        }
        polys += cell ? cell->PolyCount : 0;
        benchmark::DoNotOptimize(contacts);
    }
    state.counters["polys per cell"] =
        benchmark::Counter(static_cast<double>(polys) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SphereAgainstCell);
} // namespace
