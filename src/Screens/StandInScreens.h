#pragma once
// The screens of the registry whose own menus are not part of this front end
// (the in-game squad screen). MenusStub.cpp
// defines them: each shows its panel and goes back on MENU_BACK.

#include "Screens/MenuScreen.h"

class CStandInScreen final : public CMenuScreen
{
public:
    explicit CStandInScreen(int32_t id) : m_Id(id) {}
    bool Allocate() override;
    bool Setup() override;
    int32_t Process() override;
    void Render() override;
    void SelectDefaultItem() override {}
    void Enter() override { Setup(); }
    bool WantsFadeIn(int32_t) override;
    bool WantsFadeOut(int32_t) override;
    int32_t GetId() const { return m_Id; }

private:
    int32_t m_Id;
};
