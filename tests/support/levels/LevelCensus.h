#pragma once
// The census of a level script on its level: the script's library is bound
// to the recording table and played through many runs whose answers are
// drawn from a fixed seed (every query answers yes or no, every object query
// names one of the level's objects, events of every code come with the
// level's ids), so that it passes through its steps and branches; every id
// and index it passes is then checked against the level as the game loads
// it (the object of that id and of the right kind, the region, waypoint,
// light, emitter or camera of that index and no unused filler, the spawn
// point, objective or sound environment of that index, the switch of that
// key, the text of that id in its string table, the line of that id in its
// sound bank).

#include <cstdint>
#include <ostream>
#include <set>
#include <string>

struct CensusLevel
{
    const char* library;     // the level script ("Drillon01.dll")
    const char* environment; // its level ("Drillon01.env")
    const char* strings;     // its string table ("T01Strs.loc")
    const char* bank;        // its own sound bank ("Drillon01.sbk")
    // Whether the runs must pass through every step to the level's won end
    // (the script's own EndMission(2), not one an event asks for).
    bool reachesEnd = false;
};

inline void PrintTo(const CensusLevel& level, std::ostream* out)
{
    *out << level.library << " on " << level.environment;
}

// The faults found, one line each ("UnitIsInRegion: region 14 is unused"),
// or an empty set. The level starts in a session of its own (tag).
std::set<std::string> RunLevelCensus(const CensusLevel& level, const std::string& tag);
