#pragma once
// A node of a doubly linked list that owns one element. A list's owner keeps a
// pointer to one of its nodes (usually the first) and appends by walking to the
// last node, linking the new node after it and setting its previous link.

#include "Tessaro3/Base/MemoryTracker.h"

template <class T> struct ListNodeOwnerTexts
{
    static constexpr const char* Construct = "ListNode<T>::ListNode";
    static constexpr const char* Destruct = "ListNode<T>::~ListNode";
    static constexpr const char* DeleteList = "ListNode<T>::DeleteList";
};

// LIST_NODE_OWNER_TEXTS(class, CMaterial) names the element type in the memory log.
#define LIST_NODE_OWNER_TEXTS(keyword, type)                                                                 \
    template <> struct ListNodeOwnerTexts<type>                                                              \
    {                                                                                                        \
        static constexpr const char* Construct = "ListNode<" #keyword " " #type ">::ListNode";               \
        static constexpr const char* Destruct = "ListNode<" #keyword " " #type ">::~ListNode";               \
        static constexpr const char* DeleteList = "ListNode<" #keyword " " #type ">::DeleteList";            \
    }

template <class T> struct ListNode
{
    ListNode* m_pPrev = nullptr;
    ListNode* m_pNext = nullptr;
    T* m_pData = nullptr; // null only when memory was exhausted

    ListNode() { m_pData = TrackedNew<T>(ListNodeOwnerTexts<T>::Construct, int(MEMCAT_DEFAULT)).release(); }
    ~ListNode() { TrackedDelete(ListNodeOwnerTexts<T>::Destruct, m_pData); }
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;

    // Releases the whole list that node belongs to (any node of it), elements included.
    static void DeleteList(ListNode* node)
    {
        if (!node)
            return;
        while (node->m_pPrev)
            node = node->m_pPrev;
        while (node)
        {
            ListNode* next = node->m_pNext;
            TrackedDelete(ListNodeOwnerTexts<T>::DeleteList, node);
            node = next;
        }
    }
};
