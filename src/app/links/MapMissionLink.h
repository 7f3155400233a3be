#pragma once
// The map screens' link over the mission record (g_pMission): its texts, its
// title and its objectives in list order. The start-up installs it once the
// mission exists.

void installMapMissionLink();
