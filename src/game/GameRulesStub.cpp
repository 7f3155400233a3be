#include "game/ControlMapper.h"
#include "game/Game.h"
#include "game/Mission.h"

#include <cstring>

CGame::CGame()
{
    std::memset(m_ProfileBuffer, 0, sizeof(m_ProfileBuffer));
}
CGame::~CGame() = default;

CMission::CMission() = default;
CMission::~CMission() = default;

void CreateControlMapper() {}
void DestroyControlMapper() {}

int32_t CControlMapper::LoadKeyFile(const char*, int32_t)
{
    return 1;
}

int32_t CControlMapper::SaveKeyFile(const char*, int32_t)
{
    return 1;
}
