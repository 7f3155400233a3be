#pragma once
// A chain of records keyed by the hash of their names, newest first: one list
// per kind of dynamics parameter record in the parameter cache.

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/MemoryTracker.h"

#include <cstdint>

template <class T> class CKeyedRecordList
{
public:
    enum
    {
        NODE_CATEGORY = 38,
    };

    struct Node
    {
        uint32_t hash;
        T* record;
        Node* next;
    };

    CKeyedRecordList() = default;
    ~CKeyedRecordList() { Clear(); }
    CKeyedRecordList(const CKeyedRecordList&) = delete;
    CKeyedRecordList& operator=(const CKeyedRecordList&) = delete;

    // The record of the first node whose hash equals the name's, or null.
    T* Find(const char* name) const
    {
        const uint32_t hash = HashName(name);
        for (Node* node = m_pHead; node; node = node->next)
            if (node->hash == hash)
                return node->record;
        return nullptr;
    }

    // The list takes the record over. 1, or 0 when no node could be had (the
    // record then stays the caller's).
    int Add(const char* name, T* record)
    {
        Node* node = TrackedNew<Node>("CKeyedRecordList::Add", int(NODE_CATEGORY)).release();
        if (!node)
            return 0;
        node->hash = HashName(name);
        node->record = record;
        node->next = m_pHead;
        m_pHead = node;
        return 1;
    }

    // Destroys every record (its destructor releases what it owns) and every node.
    void Clear()
    {
        while (m_pHead)
        {
            Node* node = m_pHead;
            m_pHead = node->next;
            TrackedDelete("CKeyedRecordList::Clear", node->record);
            TrackedDelete("CKeyedRecordList::Clear", node);
        }
    }

    Node* GetHead() const { return m_pHead; }

private:
    Node* m_pHead = nullptr;
};
