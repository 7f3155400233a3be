/*
 * Translates the game's joint names into the joint numbers of a model. animSetJointNameTable()
 * must install the names first, since Build() sizes its table by them. Build() hashes each name,
 * takes the first joint with that hash along the model's levels, and returns a table from a linked
 * list where equal mappings share one. The list owns its tables, so pointers from Build() end with
 * Purge().
 */
#include "anim/JointTable.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "anim/ModelNode.h"

namespace
{
const char* const* s_JointNames = nullptr;
int32_t s_JointNameCount = 0;
} // namespace

const char* const g_GameJointNames[GAME_JOINT_COUNT] = {
    "BIP01",           "BIP01 L TOE0",  "BIP01 R TOE0",  "BIP01 L FOOT",     "BIP01 R FOOT",
    "BIP01 L HAND",    "BIP01 R HAND",  "BIP01 L CALF",  "BIP01 R CALF",     "BIP01 L FOREARM",
    "BIP01 R FOREARM", "BIP01 L THIGH", "BIP01 R THIGH", "BIP01 L CLAVICLE", "BIP01 R CLAVICLE",
    "BIP01 PELVIS",    "BIP01 SPINE",   "BIP01 SPINE1",  "BIP01 SPINE2",     "BIP01 SPINE3",
    "BIP01 NECK",      "BIP01 HEAD",
};

CJointTableList g_JointTableList;

void animSetJointNameTable(const char* const* names, int32_t count)
{
    s_JointNames = names;
    s_JointNameCount = names && count > 0 ? count : 0;
}

int32_t animGetJointNameCount()
{
    return s_JointNameCount;
}

const char* animGetJointName(int32_t index)
{
    return index >= 0 && index < s_JointNameCount ? s_JointNames[index] : nullptr;
}

CJointTable* CJointTableList::Build(const CEnvObject* model)
{
    // Tables are matched by the model's address, so purge them before another model can take that
    // address.
    for (CJointTable* t = m_pHead; t; t = t->m_pNext)
        if (t->m_pModel == model)
            return t;
    TrackedPtr<CJointTable> table = TrackedNew<CJointTable>("CAnimInstance::BuildJointTable", 20);
    if (!table)
        return nullptr;
    table->m_Count = s_JointNameCount;
    table->m_pModel = model;
    table->m_Entries.assign(size_t(s_JointNameCount), 0);
    for (int32_t i = 0; i < s_JointNameCount; ++i)
    {
        uint32_t hash = HashString(s_JointNames[i] ? s_JointNames[i] : "");
        // A name without a joint in this model keeps 0, which Get() also returns for an index
        // outside the table.
        int32_t entry = 0;
        for (const CEnvObject* node = model; node; node = node->m_pNextLevel)
            if (node->m_MeshKind == NODEKIND_JOINT && node->m_NodeHash == hash)
            {
                entry = node->m_NodeIndex;
                break;
            }
        table->m_Entries[size_t(i)] = entry;
    }
    // A model with the same mapping shares the older table, whose m_pModel stays the first
    // model's; the new table is freed with its TrackedPtr.
    for (CJointTable* t = m_pHead; t; t = t->m_pNext)
        if (t->m_Count == table->m_Count && t->m_Entries == table->m_Entries)
            return t;
    CJointTable* kept = table.release();
    if (m_pTail)
        m_pTail->m_pNext = kept;
    else
        m_pHead = kept;
    m_pTail = kept;
    ++m_Count;
    return kept;
}

void CJointTableList::Purge()
{
    while (m_pHead)
    {
        CJointTable* next = m_pHead->m_pNext;
        TrackedDelete("CJointTableList::Purge", m_pHead);
        m_pHead = next;
    }
    m_pTail = nullptr;
    m_Count = 0;
}
