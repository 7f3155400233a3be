#pragma once
// Camera blocks as a level file holds them, for tests that need a camera
// manager with cameras in it.

#include "movie/CameraManager.h"

#include <string>

// Two free cameras read as version 106: camera 0 "PlayerView" at the origin
// and camera 1 "Far" at x 5000. 1 when the manager read them.
inline int32_t ReadTwoFreeCameras(CCameraManager& manager)
{
    std::string text = "2 CAMFREE PlayerView 0 UNDEFINED 0 0 0 0 0 0 0 -1 0 0 0.1 0 0 0 0 0 0 0 0 70 0 0 0 "
                       "0 0 0 0 0 0 CAMFREE Far 0 UNDEFINED 5000 0 0 0 0 0 0 -1 0 0 0.1 0 0 0 0 0 0 0 0 70 "
                       "0 0 0 0 0 0 0 0 0 ENDC";
    char* cursor = text.data();
    return manager.Read(&cursor, 106);
}
