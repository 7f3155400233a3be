#pragma once
// The bodies of the dead, kept in a pool of models for the level.

#include <cstdint>

class CCorpseManager
{
public:
    CCorpseManager();
    virtual ~CCorpseManager();
    CCorpseManager(const CCorpseManager&) = delete;
    CCorpseManager& operator=(const CCorpseManager&) = delete;

    void LoadModels(int32_t corpses);
    // A replayed level makes its corpses again in the pool it kept.
    void RecreateCorpses();
    void Update();
    void Purge();
};
