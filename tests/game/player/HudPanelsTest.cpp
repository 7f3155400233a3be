// The heads-up read-outs of a soldier's items, read back from the real
// device: each digit sprite of a test sheet is a white bar whose height
// names the digit, so the columns drawn spell the figures a weapon panel and
// a counter show.

#include "game/player/HudPanels.h"

#include "records/StatRecords.h"
#include "support/demo/MenuFrameFixture.h"
#include "units/weapons/HLOWeapon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Sizes in pixels. The slash is 40 high and the tallest digit 31, so the height of a column alone
// tells them apart.
constexpr int32_t kCell = 8;
constexpr int32_t kSlashWidth = 4, kSlashHeight = 40;
constexpr float kX = 100.0f, kY = 300.0f;

// Digit 0 is 4 pixels high and 9 is 31. No digit has height 0, which leaves 0 free to mean a blank
// cell.
int32_t DigitHeight(int32_t digit)
{
    return 4 + 3 * digit;
}

InventoryStats ItemRecord(int32_t statType)
{
    InventoryStats s{};
    s.statType = statType;
    std::strcpy(s.DestroyedModelName, "-1");
    std::strcpy(s.SoundBankName, "-1");
    // The icon test expects this number back. The weapon records get it too, so an answer of -1
    // there comes from the item's kind and not from a missing image.
    s.interfaceImage = 42;
    return s;
}

WeaponStats WeaponRecord(int32_t weaponClass, uint16_t perMagazine)
{
    WeaponStats w{};
    // Assigning through the base reference fills the inherited part only. The weapon's own fields
    // stay zero until they are set below.
    static_cast<InventoryStats&>(w) = ItemRecord(STAT_WEAPON);
    w.weaponClass = weaponClass;
    w.roundsPerPack = perMagazine;
    w.maxMagazines = 9;
    return w;
}

class HudPanelsTest : public MenuFrameFixture
{
protected:
    void SetUp() override
    {
        MenuFrameFixture::SetUp();
        // Each glyph first gets a plain 20-pixel bar, then the digits and the slash get their own.
        // The last number is minus the height, which lifts a sprite so that it stands on the
        // baseline.
        std::vector<SheetSprite> sprites(GLYPH_COUNT, SheetSprite{0, 16, 16, kCell, 20, 0, -20});
        for (int32_t d = 0; d < 10; ++d)
            sprites[size_t(HUD_SPRITE_DIGIT_0 + d)] =
                SheetSprite{0, 16, 16, kCell, uint16_t(DigitHeight(d)), 0, int16_t(-DigitHeight(d))};
        sprites[HUD_SPRITE_SLASH] = SheetSprite{0, 16, 16, kSlashWidth, kSlashHeight, 0, -kSlashHeight};
        ReadSheet(sheet, sprites);
        // The HUD code reads its sheets from this global, which now points at the fixture's
        // members. TearDown empties it before the base fixture goes.
        g_HudSheets = {&sheet, &sheet, &font};
    }
    void TearDown() override
    {
        g_HudSheets = {};
        MenuFrameFixture::TearDown();
    }
    // The lit height of a pixel column just above the baseline.
    static int32_t LitHeight(const std::vector<uint32_t>& px, int32_t x)
    {
        // Counts upward from the row just above kY and stops at the first dark pixel. The limit of
        // 60 lies above the 40 of the slash, so no height in use is cut short.
        int32_t h = 0;
        while (h < 60 && Pixel(px, x, int32_t(kY) - 1 - h) != 0)
            ++h;
        return h;
    }
    // Reads the figures back: digits are 8-pixel cells, "/" a 4-pixel one,
    // a blank cell a space.
    static std::string Spell(const std::vector<uint32_t>& px)
    {
        std::string out;
        int32_t x = int32_t(kX);
        while (x < int32_t(kX) + 120)
        {
            // Samples one pixel inside the cell, away from the edge it shares with its neighbour.
            const int32_t h = LitHeight(px, x + 1);
            if (h == kSlashHeight)
            {
                out += '/';
                x += kSlashWidth;
                continue;
            }
            // Three blank cells in a row end the text. One or two do not, because a counter
            // showing 3 begins with two blanks.
            if (h == 0 && LitHeight(px, x + kCell + 1) == 0 && LitHeight(px, x + 2 * kCell + 1) == 0)
                break;
            // Undoes DigitHeight: a bar of 13 pixels gives (13 - 4) / 3 = 3.
            out += h == 0 ? ' ' : char('0' + (h - 4) / 3);
            x += kCell;
        }
        return out;
    }
    TrackedPtr<CHLOWeapon> MakeWeapon(const WeaponStats& record, uint32_t count)
    {
        HLOPlacement placement{};
        placement.objectType = HLOTYPE_WEAPON;
        auto weapon = TrackedNew<CHLOWeapon>("HudPanelsTest", MEMCAT_DEFAULT, placement, &record, 0u);
        weapon->count = count;
        return weapon;
    }
};
} // namespace

TEST_F(HudPanelsTest, HudPanelsTheWeaponPanelShowsTheMagazineAndTheReserve)
{
    const WeaponStats rifle = WeaponRecord(WEAPON_ASSAULT_RIFLE, 30);
    const WeaponStats antiTank = WeaponRecord(WEAPON_ANTI_TANK, 1);
    struct Case
    {
        const char* name;
        const WeaponStats* record;
        uint32_t count, spent, loose;
        int32_t shortForm;
        const char* shown;
    };
    // count includes the rounds in the magazine but not the spent or loose ones. For the second
    // case the magazine holds 30 - 7 = 23, and the reserve is 83 - 23 + 5 = 65. With 30 spent the
    // magazine holds 0 and all 60 rounds are reserve. The anti-tank weapon has one round per
    // magazine, so 3 rounds read as 1 loaded and 2 behind it.
    const Case cases[] = {
        {"three full magazines", &rifle, 90, 0, 0, 0, "30/60"},
        {"a part-used magazine and loose rounds", &rifle, 83, 7, 5, 0, "23/65"},
        {"the short form leaves the reserve out", &rifle, 83, 7, 5, 1, "23"},
        {"an emptied magazine reads 0", &rifle, 60, 30, 0, 0, "0/60"},
        {"an anti-tank weapon shows its round", &antiTank, 3, 0, 0, 0, "1/2"},
    };
    for (const Case& c : cases)
    {
        // A new weapon for each case keeps spent and loose rounds from carrying over to the next.
        auto weapon = MakeWeapon(*c.record, c.count);
        weapon->spentRounds = c.spent;
        weapon->looseRounds = c.loose;
        const auto px = Draw([&] { drawHudWeaponPanel(weapon.get(), kX, kY, 1, c.shortForm); });
        EXPECT_EQ(Spell(px), c.shown) << c.name;
    }
}

TEST_F(HudPanelsTest, HudPanelsCountersKeepTheirPlacesAndOtherItemsDrawNothing)
{
    const InventoryStats kit = ItemRecord(STAT_MEDI_KIT);
    const InventoryStats goggles = ItemRecord(STAT_NIGHT_VISION_GOGGLES);
    HLOPlacement placement{};
    placement.objectType = HLOTYPE_ITEM;
    auto medi = TrackedNew<CHLOItem>("HudPanelsTest", MEMCAT_DEFAULT, placement, &kit, 0u);
    medi->count = 3;
    EXPECT_EQ(Spell(Draw([&] { drawHudCounter(medi.get(), kX, kY, 1); })), "  3")
        << "blank hundreds and tens still take their place";
    // The same item with three digits fills the places that were blank before, so the figure
    // starts at the same x in both cases.
    medi->count = 120;
    EXPECT_EQ(Spell(Draw([&] { drawHudCounter(medi.get(), kX, kY, 1); })), "120");

    // Goggles are an item without a counter: the value is 0 even though the item exists.
    auto other = TrackedNew<CHLOItem>("HudPanelsTest", MEMCAT_DEFAULT, placement, &goggles, 0u);
    EXPECT_EQ(getHudCounterValue(other.get()), 0u);
    // The weapon panel must look at the item's kind before it reads weapon fields, since this item
    // has none. The area searched surrounds the drawing point (100, 300), so a stray pixel to the
    // left of it or below it counts too.
    EXPECT_EQ(Brightest(Draw([&] { drawHudWeaponPanel(other.get(), kX, kY, 1, 0); }), 90, 240, 220, 310), 0u)
        << "no panel for an item that is not a weapon";
}

TEST_F(HudPanelsTest, HudPanelsItemIconsByKind)
{
    const InventoryStats kit = ItemRecord(STAT_MEDI_KIT);
    const InventoryStats ammo = ItemRecord(STAT_AMMO);
    const InventoryStats feature = ItemRecord(STAT_FEATURE);
    const InventoryStats door = ItemRecord(STAT_DOOR);
    const WeaponStats fist = WeaponRecord(WEAPON_FIST, 1);
    const WeaponStats rifle = WeaponRecord(WEAPON_ASSAULT_RIFLE, 30);
    HLOPlacement placement{};
    // Takes an untyped pointer because item and weapon records both go through it. The item learns
    // its kind from the statType in the inherited part of the record.
    auto Icon = [&](const void* record)
    {
        auto item = TrackedNew<CHLOItem>("HudPanelsTest", MEMCAT_DEFAULT, placement, record, 0u);
        return getHudItemIcon(item.get());
    };
    EXPECT_EQ(Icon(&kit), 42);
    EXPECT_EQ(Icon(&rifle), 42);
    EXPECT_EQ(Icon(&ammo), 42);
    EXPECT_EQ(Icon(&feature), -1) << "types below 5 and the listed ones have none";
    EXPECT_EQ(Icon(&door), -1);
    // The fist is a weapon like the rifle and has the same image number, so it is the weapon class
    // that leaves it without an icon.
    EXPECT_EQ(Icon(&fist), -1);
    // Having no item is a normal case for the caller and gives the same -1 as an item without an
    // icon.
    EXPECT_EQ(getHudItemIcon(nullptr), -1);
}
