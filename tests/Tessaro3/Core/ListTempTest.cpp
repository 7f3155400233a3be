/*
 * Checks who frees what in two list templates. The payload types count their own destructions, and
 * the tracker's live count is compared before and after, so both a leak and a missed destructor
 * show up.
 */
#include "Tessaro3/Core/memory/ListTemp.h"

#include "Tessaro3/Core/memory/KeyedRecordList.h"

#include <gtest/gtest.h>

namespace
{

struct Element
{
    static inline int destroyed = 0;
    int value = 0;
    ~Element() { destroyed++; }
};

// Owns a tracked array, so a list that dropped a record without deleting it would leave the live
// count too high.
struct Record
{
    static inline int destroyed = 0;
    int id;
    int* owned;
    explicit Record(int i) : id(i)
    {
        owned = TrackedNewArray<int>("Record::Record", MEMCAT_DEFAULT, 4).release();
    }
    ~Record()
    {
        TrackedDeleteArray("Record::~Record", owned);
        owned = nullptr;
        destroyed++;
    }
};

} // namespace

TEST(ListTempTest, DeleteListFromAnyNodeReleasesTheWholeList)
{
    // Starting at the head, the middle and the tail makes DeleteList follow both the next and the
    // previous links.
    for (int start : {0, 1, 2})
    {
        SCOPED_TRACE(start);
        Element::destroyed = 0;
        const uint32_t live = TrackedLiveCount();
        ListNode<Element>* nodes[3];
        for (int i = 0; i < 3; i++)
        {
            nodes[i] = TrackedNew<ListNode<Element>>("ListTempTest", MEMCAT_DEFAULT).release();
            ASSERT_NE(nullptr, nodes[i]);
            ASSERT_NE(nullptr, nodes[i]->m_pData);
            if (i > 0)
            {
                nodes[i - 1]->m_pNext = nodes[i];
                nodes[i]->m_pPrev = nodes[i - 1];
            }
        }
        // Each node allocates its own payload on construction, so three nodes account for six live
        // allocations.
        EXPECT_EQ(live + 6, TrackedLiveCount());
        ListNode<Element>::DeleteList(nodes[start]);
        EXPECT_EQ(3, Element::destroyed);
        EXPECT_EQ(live, TrackedLiveCount());
    }
}

TEST(ListTempTest, KeyedRecordListFindsNewestFirstAndClearsEverything)
{
    Record::destroyed = 0;
    const uint32_t live = TrackedLiveCount();
    {
        CKeyedRecordList<Record> list;
        EXPECT_EQ(nullptr, list.Find("Jeep"));
        for (int i = 0; i < 3; i++)
        {
            ASSERT_EQ(1, list.Add(i == 1 ? "Tank" : "Jeep",
                                  TrackedNew<Record>("ListTempTest", MEMCAT_DEFAULT, i).release()));
        }
        AllocUnit unit{};
        ASSERT_EQ(1, TrackedFindRecord(list.GetHead(), &unit));
        EXPECT_EQ(sizeof(CKeyedRecordList<Record>::Node), unit.reportedSize);
        ASSERT_NE(nullptr, list.Find("Jeep"));
        // Records 0 and 2 share the key "Jeep". Both are accepted, and the later one hides the
        // earlier without replacing it, so Clear still destroys three.
        EXPECT_EQ(2, list.Find("Jeep")->id);
        EXPECT_EQ(1, list.Find("Tank")->id);
        EXPECT_EQ(nullptr, list.Find("Heli"));
        list.Clear();
        EXPECT_EQ(3, Record::destroyed);
        EXPECT_EQ(nullptr, list.GetHead());
        EXPECT_EQ(live, TrackedLiveCount());
        // The list stays usable after Clear. This record is left in place for the destructor,
        // which brings the count from 3 to 4.
        list.Add("Boat", TrackedNew<Record>("ListTempTest", MEMCAT_DEFAULT, 9).release());
    }
    EXPECT_EQ(4, Record::destroyed) << "the list's destructor clears it";
    EXPECT_EQ(live, TrackedLiveCount());
}
