// Cut-scene events run against a recording script function table: each
// event's values mapped onto the slots it calls, with its conversions.

#include "script/MovieEvents.h"
#include "movie/EMovie.h"
#include "support/world/RecordingScriptTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Feeds short movie texts to the real reader, runs the events it builds and compares the slot
// numbers and arguments that a recording table wrote down. SetUp installs the event code and
// points it at the fake table, and TearDown takes the pointer away before the fake is destroyed.
// Reading a file can already call slots, so the calls of the reading and those of the execution
// are kept apart by clearing the record between them. One test checks single converted values, one
// the order of several calls, and one what happens while reading.
class MovieEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallMovieEvents();
        SetMovieEventScriptTable(fake.Table());
    }
    void TearDown() override { SetMovieEventScriptTable(nullptr); }

    // One event of a version-13 file, read and run; the calls it made.
    std::vector<ScriptCall> Run(const std::string& name, const std::string& kinds, const std::string& values)
    {
        // Lives just for this call. The recorded calls are returned as a copy, so they can be
        // checked after the movie is gone.
        CEMovie movie;
        std::string text =
            "VERSION 13\nFLAGS 0\nLOCALEFILE x\nSOUNDBANK \"\"\nINITCAMERAID NO_CAMERA\nHEADER 0 0 0\n"
            "MOVIE \"M\" 1\nSCENE \"S\" 1\nTRACK \"T\" 1\nEVENT \"" +
            name + "\" 0 0 0 0.0 1.0 " + kinds + " " + values + "\nTRIGGERS 0\nBINDINGS 0\n";
        EXPECT_EQ(movie.ReadText(text.data(), "test"), 1) << name;
        // Drops the lookups made while reading, such as those for animation names, so the result
        // holds the calls of Execute alone.
        fake.calls.clear();
        // The EXPECT above does not stop the function, so a text that failed to read can leave
        // parts of this chain null. The result is then empty.
        if (movie.m_pScenes && movie.m_pScenes->m_pTracks && movie.m_pScenes->m_pTracks->m_pEvents)
            movie.m_pScenes->m_pTracks->m_pEvents->Execute();
        return fake.calls;
    }
    // An event line has eight kinds, and the unused places are filled with MEVAR_NOVAR: one given
    // kind is followed by seven of them. Names past the eighth would be dropped.
    static std::string Kinds(std::vector<std::string> kinds)
    {
        std::string text;
        for (size_t i = 0; i < 8; ++i)
            text += (i ? " " : "") + (i < kinds.size() ? kinds[i] : std::string("MEVAR_NOVAR"));
        return text;
    }

    CRecordingScriptTable fake;
};
} // namespace

// Values and their conversions, one event at a time: the slot called and the
// argument that shows the conversion.
TEST_F(MovieEvents, EachEventCallsItsSlotsWithItsValuesConverted)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> kinds;
        // One value for each named kind, in the same order, separated by spaces; the filler kinds
        // take no value.
        const char* values;
        int32_t slot;
        // Index into the arguments of the first call, from 0. An event with several arguments
        // worth checking has a row for each.
        size_t argument;
        // Packed values come out in parts. 16711680 is 0xFF0000, and its top byte gives 255.
        // -2130771968 has the bits 0x80FF0000: the byte 0xFF becomes 1.0 as argument 0, and 0x80
        // becomes 128/255 as argument 3. 258 is 0x102 and arrives as its low byte, 2; 65539 is
        // 0x10003 and arrives as 3.
        double expected;
    };
    // Hours wrap round the day and minutes become a fraction: 25 and 30 give 1.5, -1 gives 23, 24
    // gives 0. Durations are multiplied by 1000, so 1.5 gives 1500, while 0.0004 would be 0.4 and
    // arrives as 0. Some lengths are multiplied by 100, as 2.5 to 250, but the visual range of
    // 2500 goes through unchanged. UNDEFINED ids and names that are not known, such as
    // NOT_A_DEATH, arrive as -1.
    const Case cases[] = {
        {"ME_SETTIMEOFDAY", {"MEVAR_HOURS", "MEVAR_MINUTES"}, "25 30", 41, 0, 1.5},
        {"ME_SETTIMEOFDAY", {"MEVAR_HOURS", "MEVAR_MINUTES"}, "-1 0", 41, 0, 23.0},
        {"ME_SETTIMEOFDAY", {"MEVAR_HOURS", "MEVAR_MINUTES"}, "24 0", 41, 0, 0.0},
        {"ME_FADESCREENUP", {"MEVAR_DURATION", "MEVAR_COLOUR"}, "1.5 0", 397, 0, 1500.0},
        {"ME_FADESCREENUP", {"MEVAR_DURATION", "MEVAR_COLOUR"}, "0.0004 0", 397, 0, 0.0},
        {"ME_FADESCREENDOWN", {"MEVAR_DURATION", "MEVAR_COLOUR"}, "1.0 16711680", 398, 1, 255.0},
        {"ME_FLASHSCREEN", {"MEVAR_DURATION", "MEVAR_COLOUR"}, "0.25 0", 396, 0, 250.0},
        {"ME_CAMERASHAKE", {"MEVAR_DISTANCE", "MEVAR_DURATION"}, "5 2", 250, 2, 2000.0},
        {"ME_CAMERAPANTOGAME", {"MEVAR_DURATION"}, "1.5", 532, 0, 1500.0},
        {"ME_EXPLOSION",
         {"MEVAR_EXPLOSIONTYPE", "MEVAR_WAYPOINTID", "MEVAR_WIDTH"},
         "3 UNDEFINED 2.5",
         571,
         1,
         250.0},
        {"ME_FADENEARFOGDIST", {"MEVAR_COUNT", "MEVAR_DURATION"}, "12 2.0", 470, 0, 1200.0},
        {"ME_SATELLITECOLOUR", {"MEVAR_RGBACOLOUR"}, "-2130771968", 557, 0, 1.0},
        {"ME_SATELLITECOLOUR", {"MEVAR_RGBACOLOUR"}, "-2130771968", 557, 3, 128.0 / 255.0},
        {"ME_FLYINGVEHICLEFIRE",
         {"MEVAR_HLOID", "MEVAR_HLOID", "MEVAR_COUNT"},
         "UNDEFINED UNDEFINED 258",
         213,
         2,
         2.0},
        {"ME_GRUNTKILL", {"MEVAR_HLOID", "MEVAR_KILLTYPE"}, "UNDEFINED NOT_A_DEATH", 555, 1, -1.0},
        {"ME_GRUNTRELEASETRIGGER", {"MEVAR_HLOID"}, "UNDEFINED", 422, 0, -1.0},
        {"ME_SETSPEEDOFDAY", {"MEVAR_SECONDS"}, "60", 43, 0, 60.0},
        {"ME_REGIONPARTICLES",
         {"MEVAR_REGIONID", "MEVAR_DURATION", "MEVAR_COUNT", "MEVAR_PARTICLEID"},
         "UNDEFINED 1.5 7 PT_FEATHER",
         407,
         3,
         21.0},
        {"ME_REGIONPARTICLES",
         {"MEVAR_REGIONID", "MEVAR_DURATION", "MEVAR_COUNT", "MEVAR_PARTICLEID"},
         "UNDEFINED 1.5 7 PT_FEATHER",
         407,
         1,
         1500.0},
        // One row for each further parameter shape: the value that shape
        // carries to its slot.
        {"ME_ACTIVATECAMERA", {"MEVAR_CAMERAID"}, "UNDEFINED", 381, 0, -1.0},
        {"ME_UNITLOOKATOBJECT", {"MEVAR_HLOID", "MEVAR_HLOID"}, "UNDEFINED UNDEFINED", 472, 1, -1.0},
        {"ME_UNITAIMATGRUNT",
         {"MEVAR_HLOID", "MEVAR_HLOID", "MEVAR_JOINT"},
         "UNDEFINED UNDEFINED JOINT_HEAD",
         514,
         2,
         21.0},
        {"ME_GRUNTSETALERTNESSLEVEL",
         {"MEVAR_HLOID", "MEVAR_ALERTNESSLEVEL"},
         "UNDEFINED ALERTNESS_ALARMED",
         147,
         1,
         4.0},
        {"ME_GRUNTSETEXPLEVEL", {"MEVAR_HLOID", "MEVAR_EXPLEVEL"}, "UNDEFINED el_veteran", 167, 1, 4.0},
        {"ME_SETVEHICLETHROTTLE", {"MEVAR_HLOID", "MEVAR_SPEED"}, "UNDEFINED 0.75", 485, 1, 0.75},
        {"ME_UNITIGNOREDISTRACTIONS", {"MEVAR_HLOID", "MEVAR_ENABLE"}, "UNDEFINED 1", 125, 1, 1.0},
        {"ME_UNITSETVISUALRANGE", {"MEVAR_HLOID", "MEVAR_DISTANCE"}, "UNDEFINED 2500", 113, 1, 2500.0},
        {"ME_SHAKEVEHICLE",
         {"MEVAR_HLOID", "MEVAR_DISTANCE", "MEVAR_DURATION"},
         "UNDEFINED 1.5 0.5",
         531,
         1,
         150.0},
        {"ME_SHAKEVEHICLE",
         {"MEVAR_HLOID", "MEVAR_DISTANCE", "MEVAR_DURATION"},
         "UNDEFINED 1.5 0.5",
         531,
         2,
         500.0},
        {"ME_GRUNTEMBARKPOS", {"MEVAR_HLOID", "MEVAR_VEHICLEPOS"}, "UNDEFINED 2", 479, 1, 2.0},
        {"ME_GRUNTPLAYANIMONCE",
         {"MEVAR_HLOID", "MEVAR_PANIM", "MEVAR_HOLDLASTFRAME"},
         "UNDEFINED Wave 0",
         481,
         2,
         0.0},
        {"ME_OBJECTPLAYANIM", {"MEVAR_HLOID", "MEVAR_PANIM", "MEVAR_COUNT"}, "UNDEFINED Spin 3", 521, 2, 3.0},
        {"ME_ACTORPLAYSOUND",
         {"MEVAR_HLOID", "MEVAR_SOUNDEVENTID", "MEVAR_HASPOSITION", "MEVAR_PKEYANIM"},
         "UNDEFINED 65539 1 \"\"",
         548,
         1,
         3.0},
        {"ME_ACTORPLAYSOUND",
         {"MEVAR_HLOID", "MEVAR_SOUNDEVENTID", "MEVAR_HASPOSITION", "MEVAR_PKEYANIM"},
         "UNDEFINED 7 0 \"\"",
         550,
         1,
         7.0},
        {"ME_SETMOVIEFINISHSTATE", {"MEVAR_MOVEMENTSTATE"}, "NO_SUCH_STATE", 490, 0, -1.0},
        {"ME_SWITCHONLIGHT", {"MEVAR_LIGHTID"}, "UNDEFINED", 491, 0, -1.0},
        {"ME_PLAYLOOPEDSOUND", {"MEVAR_PSOUND", "MEVAR_DURATION"}, "Alarm 2.0", 18, 0, 0.0},
        {"ME_STREAMSOUND", {"MEVAR_PSOUND"}, "Music", 20, 0, 0.0},
        {"ME_PLAYSOUND", {"MEVAR_PSOUND"}, "Click", 17, 0, 0.0},
        {"ME_UNITLOOKATPOSITION",
         {"MEVAR_HLOID", "MEVAR_POSX", "MEVAR_POSY", "MEVAR_POSZ"},
         "UNDEFINED 1 2 3",
         473,
         0,
         -1.0},
    };
    for (const Case& c : cases)
    {
        const std::vector<ScriptCall> calls = Run(c.name, Kinds(c.kinds), c.values);
        // Stops before front(), which is undefined on an empty list.
        ASSERT_FALSE(calls.empty()) << c.name << " " << c.values;
        const ScriptCall& call = calls.front();
        EXPECT_EQ(call.slot, c.slot) << c.name;
        // at() throws when the call has too few arguments, so a wrong index fails the test and
        // does not read past the end.
        const ScriptArg& arg = call.args.at(c.argument);
        // Whole numbers and floats are both brought to double, so one column of expected values
        // serves for either kind.
        const double value = arg.kind == ScriptArg::FLOAT ? arg.f : double(arg.i);
        // The tolerance takes up float rounding, as in 128/255, yet is far too small to hide a
        // wrong conversion.
        EXPECT_NEAR(value, c.expected, 1e-4) << c.name << " " << c.values << " argument " << c.argument;
    }
}

// Events that call several slots call them in order.
TEST_F(MovieEvents, SequencesOfSlots)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> kinds;
        const char* values;
        // The complete list in order. An empty one means that the event must call no slot, as with
        // a speed of time of 0.
        std::vector<int32_t> slots;
    };
    const Case cases[] = {
        {"ME_STARTUNITMOVE",
         {"MEVAR_HLOID", "MEVAR_WAYPOINTID", "MEVAR_NOINERTIA"},
         "UNDEFINED UNDEFINED 1",
         {83, 545, 84}},
        {"ME_SETPOSITION", {"MEVAR_HLOID", "MEVAR_WAYPOINTID"}, "UNDEFINED UNDEFINED", {84, 385}},
        {"ME_STOPUNITMOVE", {"MEVAR_HLOID"}, "UNDEFINED", {83, 84}},
        {"ME_RESTOREGAMECAMERA", {}, "", {381, 379}},
        {"ME_PLAYERCONTROLDISABLE", {}, "", {389}},
        {"ME_ENABLELETTERBOX", {}, "", {394}},
        {"ME_DISPLAYTEXT", {"MEVAR_STRINGID", "MEVAR_DURATION"}, "5 1.0", {}},
        {"ME_SETSPEEDOFTIME", {"MEVAR_SECONDS"}, "0", {}},
    };
    for (const Case& c : cases)
    {
        std::vector<int32_t> slots;
        for (const ScriptCall& call : Run(c.name, Kinds(c.kinds), c.values))
            slots.push_back(call.slot);
        // Whole lists are compared, so an extra call or a changed order fails as well as a missing
        // one. Setting a position, for instance, must call 84 before 385.
        EXPECT_EQ(slots, c.slots) << c.name;
    }
}

// Animations and samples are looked up once, as the file is read, and the
// name an item event gives is its own copy.
TEST_F(MovieEvents, NamesAreResolvedWhenTheFileIsRead)
{
    CEMovie movie;
    // Written out here and not built by Run, because two events are needed and Run would throw
    // away the calls made while reading.
    std::string text =
        "VERSION 13\nFLAGS 0\nLOCALEFILE x\nSOUNDBANK \"\"\nINITCAMERAID NO_CAMERA\nHEADER 0 0 0\n"
        "MOVIE \"M\" 1\nSCENE \"S\" 1\nTRACK \"T\" 2\n"
        "EVENT \"ME_PLAYANIM\" 0 0 0 0.0 1.0 " +
        Kinds({"MEVAR_HLOID", "MEVAR_PANIM"}) +
        " UNDEFINED Wave\n"
        "EVENT \"ME_GRUNTSETCURRITEM\" 0 0 0 1.0 1.0 " +
        Kinds({"MEVAR_HLOID", "MEVAR_PITEM"}) + " UNDEFINED \"M16 Rifle\"\nTRIGGERS 0\nBINDINGS 0\n";
    ASSERT_EQ(movie.ReadText(text.data(), "test"), 1);
    // Nothing has been executed yet: this one call is the animation's lookup, and the item event
    // made none while it was read.
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].slot, 391);
    EXPECT_EQ(fake.calls[0].Text(0), "Wave");
    fake.calls.clear();
    // The second event of the track, reached through the list's link from the first.
    CEMovieEvent* item = movie.m_pScenes->m_pTracks->m_pEvents->m_pNext;
    item->Execute();
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].slot, 401);
    // The quoted name arrives whole, with its space and without the quotes.
    EXPECT_EQ(fake.calls[0].Text(1), "M16 Rifle");
}
