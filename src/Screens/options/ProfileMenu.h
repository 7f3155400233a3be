#pragma once
// The profile list screen (CProfileMenu) and its services to the profile records.

#include "Screens/options/FileListMenus.h"
