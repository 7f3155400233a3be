#pragma once
// Reads ".dyn" files once each and hands the same record to every vehicle or
// feature that names the file. A file that is missing, ends early, holds a
// field that is not a number or a count beyond its table is refused with the
// file's name and the reason, and nothing is cached for it.

#include "dynamics/DynamicData.h"

#include <cstddef>
#include <cstdint>

class CDynamicDataManager
{
public:
    CDynamicDataManager();
    ~CDynamicDataManager();
    CDynamicDataManager(const CDynamicDataManager&) = delete;
    CDynamicDataManager& operator=(const CDynamicDataManager&) = delete;

    // The cached record of the name, else the file's, added to the cache.
    SimpleDynData* GetSimpleData(const char* name);
    WheeledVehicleDynData* GetWheeledVehicleData(const char* name);
    TrackedVehicleDynData* GetTrackedVehicleData(const char* name);
    HeliDynData* GetHeliData(const char* name);
    PlaneDynData* GetPlaneData(const char* name);

    // The file's record, or null; the caller owns it until it is cached.
    SimpleDynData* LoadSimpleData(const char* name);
    WheeledVehicleDynData* LoadWheeledVehicleData(const char* name);
    TrackedVehicleDynData* LoadTrackedVehicleData(const char* name);
    HeliDynData* LoadHeliData(const char* name);
    PlaneDynData* LoadPlaneData(const char* name);

    // The same readers on text already in memory (zero-terminated); the
    // file name is used in messages only.
    static SimpleDynData* ParseSimpleData(const char* text, const char* fileName);
    static WheeledVehicleDynData* ParseWheeledVehicleData(const char* text, const char* fileName);
    static TrackedVehicleDynData* ParseTrackedVehicleData(const char* text, const char* fileName);
    static HeliDynData* ParseHeliData(const char* text, const char* fileName);
    static PlaneDynData* ParsePlaneData(const char* text, const char* fileName);

    // Records free their names with these.
    static void FreeRecord(SimpleDynData* record);
    static void FreeRecord(WheeledVehicleDynData* record);
    static void FreeRecord(TrackedVehicleDynData* record);
    static void FreeRecord(HeliDynData* record);
    static void FreeRecord(PlaneDynData* record);

    struct Node
    {
        uint32_t hash;
        void* record;
        Node* next;
    };

    char* m_pBuffer;
    Node* m_pWheeled;
    Node* m_pTracked;
    Node* m_pHeli;
    Node* m_pPlane;
    Node* m_pSimple;

private:
    char* OpenDynamicFile(const char* name, char* fileName, size_t fileNameSize);
    void CloseDynamicFile();
};

extern CDynamicDataManager* g_pDynamicDataManager;

// A new copy of the next word, or of the next double-quoted string (a bare
// word also serves); null at the end of the text.
char* ReadAndAllocateString(char** cursor);
char* ReadAndAllocateQuotedString(char** cursor);
