#pragma once
// The game's running statistics.

#include <cstdint>

class CGameStats
{
public:
    static constexpr int32_t COUNTS = 16;
    static constexpr int32_t FIRST_DISTANCE = 17;
    static constexpr int32_t DISTANCES = 3;
    // The statistics "Shots Fired", "Shots That Hit Scenery", "Inventory
    // Items Created" and "Weapons Created".
    static constexpr int32_t SHOTS_FIRED = 0;
    static constexpr int32_t SHOTS_HIT_SCENERY = 1;
    static constexpr int32_t ITEMS_CREATED = 12;
    static constexpr int32_t WEAPONS_CREATED = 13;
    // The distances walked: by a soldier under a player's control, by the
    // other soldiers of the own side, by all others.
    static constexpr int32_t DISTANCE_PLAYER = 17;
    static constexpr int32_t DISTANCE_OWN_SIDE = 18;
    static constexpr int32_t DISTANCE_OTHERS = 19;

    CGameStats();
    virtual ~CGameStats();

    // Counts statistic id up by one (ids 0 to 15) or adds a distance (ids 17
    // to 19); any other id is ignored.
    void Add(int32_t id, float value = 1.0f);
    uint32_t GetCount(int32_t id) const { return id >= 0 && id < COUNTS ? counts[id] : 0u; }

    uint32_t counts[COUNTS] = {};
    float distances[DISTANCES] = {};
};

// The game's one statistics record (start-up makes it; null before).
extern CGameStats* g_pGameStats;
