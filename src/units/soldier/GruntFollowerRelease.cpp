// A leader lets his followers go: each slot is emptied and, when they are to
// be told, each follower loses his leader (and stops following).

#include "units/soldier/HLOGrunt.h"

void CHLOGrunt::ReleaseFollowers(int32_t tell)
{
    for (CHLOGrunt*& follower : followers)
    {
        CHLOGrunt* released = follower;
        follower = nullptr;
        if (tell && released && released->leader == this)
            released->SetLeader(nullptr);
    }
}
