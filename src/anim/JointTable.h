#pragma once
// Joint tables: the game's fixed list of joint names translated into the joint
// numbers of one model. Tables are shared between models with equal mappings
// and live until the level is torn down.

#include <cstddef>
#include <cstdint>
#include <vector>

class CEnvObject;

// The game's joint-name table (the strings are not copied).
void animSetJointNameTable(const char* const* names, int32_t count);
int32_t animGetJointNameCount();
const char* animGetJointName(int32_t index);

// The 22 names the start-up installs, in game joint order.
constexpr int32_t GAME_JOINT_COUNT = 22;
extern const char* const g_GameJointNames[GAME_JOINT_COUNT];

class CJointTable
{
public:
    // The joint number of game joint i; 0 for an index outside the table.
    int32_t Get(int32_t gameJoint) const
    {
        return gameJoint >= 0 && gameJoint < m_Count ? m_Entries[size_t(gameJoint)] : 0;
    }

    int32_t m_Count = 0;
    const CEnvObject* m_pModel = nullptr;
    std::vector<int32_t> m_Entries;
    CJointTable* m_pNext = nullptr;
};

class CJointTableList
{
public:
    ~CJointTableList() { Purge(); }

    // The table for the model, shared where possible.
    CJointTable* Build(const CEnvObject* model);
    void Purge();

    int32_t m_Count = 0;
    CJointTable* m_pHead = nullptr;
    CJointTable* m_pTail = nullptr;
};

extern CJointTableList g_JointTableList;
