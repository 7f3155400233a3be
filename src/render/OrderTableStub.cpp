// Stand-in for the order table and its item arena: nothing is queued.

#include "render/OrderTable.h"

CItemArena::CItemArena(int32_t) {}
CItemArena::~CItemArena() = default;
void CItemArena::Init(CLinearBuffer*) {}
void CItemArena::Reset() {}

COrderTable::COrderTable(int32_t buckets, CRenderDevice*, CCamera*, CLights*) : m_Buckets(buckets) {}
COrderTable::~COrderTable() = default;
void COrderTable::Init(CLinearBuffer*) {}
void COrderTable::Clear() {}
