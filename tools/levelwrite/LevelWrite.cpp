// levelwrite: writes a level's environment file (".env"), pool sizes file
// (".FAS") and render effects file (".rfx") from a small manifest; a level
// that names its string table (statement "strings") also gets its mission
// script information (".si") there, and the sources of its other files in
// the sources folder: the string table (".strtab"), its own sound bank and
// music bank (".sbkdesc"), its sound cache (".schdesc"), its loading picture
// (".bmpdesc") and its catalog list (".catlist").
//
//     levelwrite <manifest> <level folder> [<sources folder>]
//
// One statement a line; '#' starts a comment line. Names are single words.
// Regions, cameras, emitters and sound environments are numbered in the order
// they come, or by the index given first ("region 18 box ..."); waypoints,
// route markers and lights always by their index. Index ranges left sparse are
// filled with inert entries out of play ("Unused<n>"), so that every index up
// to the highest names an entry of the right kind.
//
//     level <name> <title...>     the files' name and the level's title
//     instance <name> <object> <type> <x y z> <pitch yaw roll> [kind <n>] [flags <n>]
//              [scale <x y z>] [vegetation <list>]
//              [damage <health> <debris count> <debris object> <blast damage> <blast radius> <emitter>]
//              [lights <n...>]
//              (damage makes the instance damageable: it explodes and throws
//              debris when destroyed, and starts the emitter of that index, -1 none)
//     link <child> <parent> <mode>          a parent link (the first link section)
//     portal <name> <owner> <target>        a portal; its corners follow as
//     point <x y z>                         points, in order round the polygon
//     light point <index> <name> <x y z> <range> <r g b> [ambient <r g b>]
//     light dir <index> <name> <pitch yaw roll> <r g b>
//     region box <name> <x y z> <pitch yaw roll> <min xyz> <max xyz>
//     region sphere <name> <x y z> <radius>
//     switch <name> <parent> <x y z> <pitch yaw roll> <kind> <region> [<link id> <link id>]
//     hlo <name> <object> <x y z> <yaw> <side> <stat> <stat type> <id> [parent <instance>] [active]
//         [waypoint <index>] [stance <1..4>] [alert <1..4>]   (a soldier's placement values)
//         [dynamic]   (the instance's dynamics flag: a feature's physics body moves)
//         [threat]    (the placement's switch: a vehicle units may take for a threat;
//                      a soldier of another side holds his ground)
//         [steady]    (the object keeps to its orders: a vehicle on its waypoints
//                      drives on while its gunners fire)
//         [rider <name> <seat> <id>]...   (a vehicle's riders: the soldier of that id
//                                          boards that seat number; at most 25)
//         [item <stat> <stat type> <count>]...   (a soldier's items beyond his kit; he
//                                          starts with the first in his hand)
//     marker <index> <x y z> <name> [<link>...]   a route marker (at most five links); octbuild
//                                 puts it, by its index, into the level's routing files
//     waypoint <index> <name> <x y z> <wait ms> <next index or -1>
//              [facing <x y z>] [branch <second next index> <percent>]
//              (a branch takes the first next index percent times in a
//              hundred, the second otherwise)
//     cover <index> <name> <x y z> <facing> <arc> <range> <instance or ->
//           [wait <min s> <max s>] [hide <0..3>] [fire <0..3>] [peek left|right|both]
//                                 (defaults: wait 1 10, hide 1, fire 1, no peeking;
//                                  postures 0 stand, 1 kneel, 2 lie, 3 kneel)
//     sky <tokens...>             the sky settings block, as the game reads it
//     pane <a r g b> <splits> <front floor> <back floor> <front speed> <back speed> <thickness>
//          <count> <x y z>...     a glass pane and its polygon's corners
//     emitter <name> <type> <x y z> <velocity min xyz> <velocity max xyz> <size> <target a> <target b>
//             <growth> <life min> <life max> <delay min> <delay max> <flags> [colour <r g b a>]
//     shrubobject <object> <draw distance>     an object the shrubs use, numbered from 0
//     shrub <list> <x y z> <turn> <scale> <object number>   a swaying shrub of a vegetation list
//     rfx <tokens...>             a line of the render effects file
//     movie <file>                a cut-scene file of the level (under Data\EMovies)
//     soundenv [<index>] <sample> <name> <x y z> <positioned 0|1> <volume> <min distance>
//              <max distance> <base volume> <min interval ms> <max interval ms> <active 0|1>
//                                 a sound environment (a sample of the level's sound cache)
//
// The level's other files (all optional but "strings"):
//     strings <table>             the string table's name ("T01Strs" -> T01Strs.loc)
//     text <id or -> <key> <English text...>   a line of the string table
//     voice <name> <signal...>    a speaker's voice: the sound cache's sample of that
//                                 name, in sndpack's signal words ("chirp 700 350 450 0.5")
//     say <voice> <line id...>    speech lines of the level's bank in that voice
//     sound <event id> <sample> <signal...>   another event of the level's bank
//     cache <file>                the shared samples of the level's sound cache (a
//                                 ".schdesc", relative to the manifest)
//     music <file>                the level's music bank (a ".sbkdesc", relative to the manifest)
//     loading <bmpdesc line...>   a line of the loading picture (<level>Load.bmp)
//     catalog <file>              the shared lines of the level's catalog (a ".catlist",
//                                 relative to the manifest); the level's own files come first
//     copy <file>                 a further file of the level's catalog
// The mission script information:
//     area <name> zones <zone object...> members <id...>   a guard area ('_' in the name
//                                 stands for a space); members by their object id
//     spawn <name> <rest of the record...>   a spawn point, as the record stands after its name
//     damagezone <region index> <rest of the record...>
//     objective <name> <result> <n> <condition> <n> <done text> <start text> <status>
//               <title> <hint> <n> [regions <index...>] [hlos <id...>] [markers <x y z>...]
//               [descs <objective index...>]
//                                 texts by key, "-" for none; regions by index and
//                                 objects by id, their names looked up in the manifest;
//                                 descs: the objectives a COLLECTER waits for
//
// The environment file is written at the newest version the game reads; the
// plane and sphere of each portal are computed from its points.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using uchar = unsigned char;
constexpr int kVersion = 106;

struct Vec
{
    float x = 0, y = 0, z = 0;
};

Vec Sub(const Vec& a, const Vec& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec Cross(const Vec& a, const Vec& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const Vec& a, const Vec& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Entries numbered by index: an entry given no index takes the one after
// the highest of the entries before it.
struct IndexedSection
{
    std::vector<std::pair<int, std::string>> entries;

    bool Add(int index, const std::string& text)
    {
        if (index < 0)
            index = entries.empty() ? 0 : Highest() + 1;
        for (const auto& entry : entries)
            if (entry.first == index)
                return false;
        entries.emplace_back(index, text);
        return true;
    }
    int Highest() const
    {
        int highest = -1;
        for (const auto& entry : entries)
            highest = std::max(highest, entry.first);
        return highest;
    }
    int Count() const { return Highest() + 1; }
    // Every index from 0 to the highest, the gaps filled by inert(index).
    template <typename Inert> std::string Text(Inert inert) const
    {
        std::vector<const std::string*> byIndex(size_t(Count()), nullptr);
        for (const auto& entry : entries)
            byIndex[size_t(entry.first)] = &entry.second;
        std::string text;
        for (size_t i = 0; i < byIndex.size(); i++)
            text += byIndex[i] ? *byIndex[i] : inert(int(i));
        return text;
    }
};

// A named placed object of the manifest, for the look-ups of the mission
// script information.
struct Named
{
    int index;
    std::string name;
};

struct Portal
{
    std::string name, owner, target;
    std::vector<Vec> points;
};

struct Manifest
{
    std::string name = "Level";
    std::string title = "Level";
    std::ostringstream instances, links, hlos, lights, switches, markers, sky, rfx, panes, shrubObjects,
        movies;
    std::ostringstream covers;
    IndexedSection regions, cameras, emitters, soundEnvironments, waypoints;
    std::string firstZone, firstSample;
    std::vector<Named> regionNames, hloNames;
    // The level's other files.
    std::string strings, manifestFolder;
    std::ostringstream texts, samples, bankNames, bankEvents, loading, siAreas, siSpawns, siDamage,
        siObjectives, copies;
    std::string cacheBase, musicBase, catalogBase;
    std::vector<std::string> voices;
    int siAreaCount = 0, siSpawnCount = 0, siDamageCount = 0, siObjectiveCount = 0;
    std::vector<Portal> portals;
    std::vector<std::ostringstream> shrubLists;
    std::vector<int> shrubCounts;
    int instanceCount = 0, hloCount = 0, switchCount = 0, markerCount = 0, paneCount = 0,
        shrubObjectCount = 0;
    int coverCount = 0, movieCount = 0;
};

struct Parser
{
    const char* path;
    long line = 0;
    bool failed = false;

    void Fail(const std::string& what)
    {
        std::fprintf(stderr, "levelwrite: %s:%ld: %s\n", path, line, what.c_str());
        failed = true;
    }
};

bool ReadVec(std::istringstream& in, Vec& v)
{
    return static_cast<bool>(in >> v.x >> v.y >> v.z);
}

std::string Rest(std::istringstream& in)
{
    std::string rest;
    std::getline(in, rest);
    const size_t first = rest.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : rest.substr(first);
}

void WriteVec(std::ostream& out, const Vec& v)
{
    out << v.x << ' ' << v.y << ' ' << v.z;
}

bool IsNumber(const std::string& word)
{
    return !word.empty() &&
           std::all_of(word.begin(), word.end(), [](char c) { return std::isdigit(uchar(c)); });
}

// The statement's first word, or its index when it opens with one (then the
// word after it).
bool IndexThenWord(std::istringstream& in, int& index, std::string& word)
{
    index = -1;
    if (!(in >> word))
        return false;
    if (!IsNumber(word))
        return true;
    index = std::atoi(word.c_str());
    return static_cast<bool>(in >> word);
}

bool Instance(std::istringstream& in, Manifest& m, Parser& p)
{
    std::string name, object;
    int type = 0;
    Vec position, rotation, scale{1, 1, 1};
    if (!(in >> name >> object >> type) || !ReadVec(in, position) || !ReadVec(in, rotation))
        return false;
    long kind = 0, flags = 0;
    int vegetation = -1;
    std::vector<int> lights;
    std::string word, damage;
    while (in >> word)
    {
        if (word == "kind" && in >> kind)
            continue;
        if (word == "flags" && in >> flags)
            continue;
        if (word == "scale" && ReadVec(in, scale))
            continue;
        if (word == "vegetation" && in >> vegetation)
            continue;
        float health = 0, blastDamage = 0, blastRadius = 0;
        int debris = 0, emitter = -1;
        std::string debrisObject;
        if (word == "damage" &&
            in >> health >> debris >> debrisObject >> blastDamage >> blastRadius >> emitter)
        {
            // Health, armour, debris, no destroyed object, the blast of kind 1,
            // no light or sound environments, no emitter to stop, the one to start.
            std::ostringstream block;
            block << "  " << health << " 0 " << debris << " \"" << debrisObject << "\" \"__NULL__\" "
                  << blastDamage << ' ' << blastRadius << " 1  255 -1 -1  255 "
                  << (emitter < 0 ? 255 : emitter) << "\n";
            damage = block.str();
            flags |= 0x400000;
            continue;
        }
        if (word == "lights")
        {
            int light = 0;
            while (in >> light)
                lights.push_back(light);
            break;
        }
        p.Fail("unknown instance option " + word);
        return true;
    }
    std::ostream& out = m.instances;
    out << "ENVI " << flags << " 0 " << kind << " \"" << name << "\" " << type << " \"" << object
        << "\" NOTEXTURE\n  ";
    WriteVec(out, position);
    out << "  ";
    WriteVec(out, rotation);
    out << "  ";
    WriteVec(out, scale);
    out << "  0 0\n" << damage << "  0 " << lights.size();
    for (int light : lights)
        out << ' ' << light;
    out << ' ' << vegetation << "\n";
    m.instanceCount++;
    return true;
}

bool Light(std::istringstream& in, Manifest& m)
{
    std::string kind, name;
    int index = 0;
    if (!(in >> kind >> index >> name))
        return false;
    std::ostream& out = m.lights;
    if (kind == "point")
    {
        Vec position, colour, ambient{0, 0, 0};
        float range = 0;
        if (!ReadVec(in, position) || !(in >> range) || !ReadVec(in, colour))
            return false;
        std::string word;
        if (in >> word && (word != "ambient" || !ReadVec(in, ambient)))
            return false;
        out << "PLGT " << index << " \"" << name << "\" 0  " << ambient.x << ' ' << ambient.y << ' '
            << ambient.z << " 1  " << colour.x << ' ' << colour.y << ' ' << colour.z << " 1  ";
        WriteVec(out, position);
        // Attenuation 1, 0 and 5 (the reader divides the last by the range
        // squared): the reach a point light is given in code.
        out << ' ' << range << " 0 IMAGE_GLOW 1 0 5\n";
        return true;
    }
    if (kind == "dir")
    {
        Vec angles, colour;
        if (!ReadVec(in, angles) || !ReadVec(in, colour))
            return false;
        out << "DLGT " << index << " \"" << name << "\" 0  0.3 0.3 0.3 1  " << colour.x << ' ' << colour.y
            << ' ' << colour.z << " 1  ";
        WriteVec(out, angles);
        out << "  0 0 0 0 IMAGE_GLOW 1 0 0\n";
        return true;
    }
    return false;
}

bool Region(std::istringstream& in, Manifest& m, Parser& p)
{
    std::string kind, name;
    int index = -1;
    if (!IndexThenWord(in, index, kind) || !(in >> name))
        return false;
    std::ostringstream out;
    if (kind == "box")
    {
        Vec position, rotation, minimum, maximum;
        if (!ReadVec(in, position) || !ReadVec(in, rotation) || !ReadVec(in, minimum) ||
            !ReadVec(in, maximum))
            return false;
        out << "REGION \"" << name << "\" 0 ";
        for (const Vec* v : {&position, &rotation, &minimum, &maximum})
        {
            WriteVec(out, *v);
            out << "  ";
        }
        out << "\n";
    }
    else if (kind == "sphere")
    {
        Vec centre;
        float radius = 0;
        if (!ReadVec(in, centre) || !(in >> radius))
            return false;
        out << "REGION \"" << name << "\" 1 ";
        WriteVec(out, centre);
        out << ' ' << radius << "\n";
    }
    else
        return false;
    if (!m.regions.Add(index, out.str()))
        p.Fail("region index " + std::to_string(index) + " is taken");
    else
        m.regionNames.push_back({m.regions.entries.back().first, name});
    return true;
}

bool Switch(std::istringstream& in, Manifest& m)
{
    std::string name, parent, kind, region;
    Vec position, rotation;
    if (!(in >> name >> parent) || !ReadVec(in, position) || !ReadVec(in, rotation) ||
        !(in >> kind >> region))
        return false;
    int links[2] = {-1, -1};
    in >> links[0] >> links[1];
    std::ostream& out = m.switches;
    out << "SWITCH \"" << name << "\" \"" << parent << "\" ";
    WriteVec(out, position);
    out << ' ';
    WriteVec(out, rotation);
    out << " \"" << kind << "\" \"" << region << "\" " << links[0] << ' ' << links[1] << " -1\n";
    m.switchCount++;
    return true;
}

bool Hlo(std::istringstream& in, Manifest& m)
{
    std::string name, object, stat;
    Vec position;
    float yaw = 0;
    int side = 0, statType = 0, id = 0;
    if (!(in >> name >> object) || !ReadVec(in, position) || !(in >> yaw >> side >> stat >> statType >> id))
        return false;
    std::string parent = "Root", word;
    int waypoint = -1, stance = 1, alert = 0, active = 0, threat = 0, steady = 0;
    unsigned long instanceFlags = 0;
    std::ostringstream riders;
    int riderCount = 0;
    while (in >> word)
    {
        // A vehicle's rider and a soldier's item share the placement's list.
        if (word == "rider" || word == "item")
        {
            std::string rider;
            int seat = 0, riderId = 0;
            if (!(in >> rider >> seat >> riderId) || riderCount == 25)
                return false;
            riders << " \"" << rider << "\" " << seat << ' ' << riderId;
            riderCount++;
            continue;
        }
        if (word == "parent")
            in >> parent;
        else if (word == "waypoint")
            in >> waypoint;
        else if (word == "stance")
            in >> stance;
        else if (word == "alert")
            in >> alert;
        else if (word == "active")
            active = 1;
        else if (word == "dynamic")
            instanceFlags |= 0x200000;
        else if (word == "threat")
            threat = 1;
        else if (word == "steady")
            steady = 1;
        else
            return false;
    }
    std::ostream& out = m.hlos;
    // Flags, second flags, the name, parent, texture, pose and the side bytes.
    out << "HLO " << instanceFlags << " 0 \"" << object << "\" \"" << parent << "\" NOTEXTURE  ";
    WriteVec(out, position);
    out << "  0 " << yaw << " 0  " << side << " 0 0\n";
    // Stat, id, name and the switches and values that follow them.
    out << "  \"" << stat << "\" " << statType << ' ' << id << " \"" << name << "\" " << waypoint << ' '
        << active << "  0 " << steady << " 0  1  " << stance << "  " << alert << ' ' << threat << "\n";
    // Block: five floats and an int, the later values, no instance, no text, no flags, no switches.
    out << "  0 0 0 0 0 0  0 0  0  0  0 0  \"NONE\" \"NONE\" 0 0\n";
    // Two floats, the riders (a soldier's items), then the later values.
    out << "  0 0  " << riderCount << riders.str() << "  -1  1 1  0 100 -400  0 100 100  1  1 0  -1  0\n";
    m.hloCount++;
    m.hloNames.push_back({id, name});
    return true;
}

bool Marker(std::istringstream& in, Manifest& m)
{
    int index = 0;
    Vec position;
    std::string name;
    if (!(in >> index) || !ReadVec(in, position) || !(in >> name))
        return false;
    int links[5] = {-1, -1, -1, -1, -1};
    for (int& link : links)
        if (!(in >> link))
        {
            link = -1;
            break;
        }
    std::ostream& out = m.markers;
    out << "NEWENVMARKER " << index << ' ';
    WriteVec(out, position);
    out << " 0";
    for (int link : links)
        out << ' ' << link << " 1 0";
    out << " \"" << name << "\"\n";
    m.markerCount++;
    return true;
}

bool Waypoint(std::istringstream& in, Manifest& m, Parser& p)
{
    int index = 0, wait = 0, next = -1;
    std::string name;
    Vec position, facing;
    if (!(in >> index >> name) || index < 0 || !ReadVec(in, position) || !(in >> wait >> next))
        return false;
    int percent = 0;
    std::string word;
    while (in >> word)
    {
        if (word == "facing")
        {
            if (!ReadVec(in, facing))
                return false;
        }
        else if (word == "branch")
        {
            int second = -1;
            if (!(in >> second >> percent) || percent < 1 || percent > 99 || next < 0 || second < 0 ||
                next > 0xFFFF || second > 0xFFFF)
                return false;
            // Both next indexes in one word, the first in its low half.
            next = int(uint32_t(next) | (uint32_t(second) << 16));
        }
        else
            return false;
    }
    // Index, a dropped value, name, position, facing, wait, next, the two
    // patrol values, the branch percentage and a dropped value.
    std::ostringstream out;
    out << "NEWENVWAYPT " << index << " 0 \"" << name << "\" ";
    WriteVec(out, position);
    out << "  ";
    WriteVec(out, facing);
    out << "  " << wait << ' ' << next << "  7 7  " << percent << "  0\n";
    if (!m.waypoints.Add(index, out.str()))
        p.Fail("waypoint index " + std::to_string(index) + " is taken");
    return true;
}

bool Cover(std::istringstream& in, Manifest& m)
{
    int index = 0;
    std::string name, object;
    Vec position;
    float facing = 0, arc = 0, range = 0;
    if (!(in >> index >> name) || !ReadVec(in, position) || !(in >> facing >> arc >> range >> object))
        return false;
    int minWait = 1, maxWait = 10, hide = 1, fire = 1, peekRight = 0, peekLeft = 0;
    std::string word;
    while (in >> word)
    {
        if (word == "wait")
        {
            if (!(in >> minWait >> maxWait) || minWait < 0 || maxWait < 0 || minWait > 255 || maxWait > 255)
                return false;
        }
        else if (word == "hide" || word == "fire")
        {
            int posture = -1;
            if (!(in >> posture) || posture < 0 || posture > 3)
                return false;
            (word == "hide" ? hide : fire) = posture;
        }
        else if (word == "peek")
        {
            std::string sides;
            if (!(in >> sides) || (sides != "left" && sides != "right" && sides != "both"))
                return false;
            peekRight = sides != "left";
            peekLeft = sides != "right";
        }
        else
            return false;
    }
    // Enabled; the position twice; the facing, arc, range and the three
    // further values; the wait range in seconds, the hide and fire
    // postures; the object ("-" for none) and the two peek sides (left,
    // then right).
    m.covers << "ENVCOVERPOINT " << index << " 1 \"" << name << "\" ";
    WriteVec(m.covers, position);
    m.covers << "  ";
    WriteVec(m.covers, position);
    m.covers << "  " << facing << ' ' << arc << ' ' << range << " 180 180 500  " << minWait << ' ' << maxWait
             << ' ' << hide << ' ' << fire << "  \"" << (object == "-" ? "" : object) << "\" " << peekLeft
             << ' ' << peekRight << "\n";
    m.coverCount++;
    return true;
}

// "camera NAME ZONE  x y z  pitch yaw roll": a free camera standing still
// (no path, dolly, shake or activation), 70 degrees wide. The one named
// PLAYERVIEW is where the level's view starts.
std::string CameraText(const std::string& name, const std::string& zone, const Vec& position,
                       const Vec& angles)
{
    std::ostringstream out;
    out << "CAMFREE \"" << name << "\" 0 \"" << zone << "\"\n";
    WriteVec(out, position);
    out << ' ';
    WriteVec(out, angles);
    out << "\n0 -1 0 0 0.1\n0 0 0 0 0 0 0\n0 70 70 70 0\n0 0 0\n0 0 0\n";
    return out.str();
}

bool Camera(std::istringstream& in, Manifest& m, Parser& p)
{
    std::string name, zone;
    Vec position, angles;
    int index = -1;
    if (!IndexThenWord(in, index, name) || !(in >> zone) || !ReadVec(in, position) || !ReadVec(in, angles))
        return false;
    if (m.firstZone.empty())
        m.firstZone = zone;
    if (!m.cameras.Add(index, CameraText(name, zone, position, angles)))
        p.Fail("camera index " + std::to_string(index) + " is taken");
    return true;
}

void WritePortal(std::ostream& out, const Portal& portal, int value)
{
    const std::vector<Vec>& p = portal.points;
    Vec normal = Cross(Sub(p[1], p[0]), Sub(p[2], p[0]));
    const float length = std::sqrt(Dot(normal, normal));
    if (length > 0)
        normal = {normal.x / length, normal.y / length, normal.z / length};
    Vec centre;
    for (const Vec& v : p)
        centre = {centre.x + v.x / float(p.size()), centre.y + v.y / float(p.size()),
                  centre.z + v.z / float(p.size())};
    float radius = 0;
    for (const Vec& v : p)
    {
        const Vec d = Sub(v, centre);
        radius = std::fmax(radius, std::sqrt(Dot(d, d)));
    }
    out << "PORTAL \"" << portal.name << "\" " << value << " \"" << portal.owner << "\" \"" << portal.target
        << "\" 0 0\n";
    out << normal.x << ' ' << normal.y << ' ' << normal.z << ' ' << -Dot(normal, p[0]) << "\n"
        << p.size() << "\n";
    for (const Vec& v : p)
    {
        WriteVec(out, v);
        out << "\n";
    }
    WriteVec(out, centre);
    out << ' ' << radius << " 0\n1\n0\n";
}

bool Pane(std::istringstream& in, Manifest& m)
{
    float argb[4], floors[2], speeds[2], thickness = 0;
    int splits = 0, count = 0;
    if (!(in >> argb[0] >> argb[1] >> argb[2] >> argb[3] >> splits >> floors[0] >> floors[1] >> speeds[0] >>
          speeds[1] >> thickness >> count) ||
        count < 3 || count > 32)
        return false;
    std::vector<Vec> points(size_t(count), Vec{});
    for (Vec& v : points)
        if (!ReadVec(in, v))
            return false;
    Vec normal = Cross(Sub(points[1], points[0]), Sub(points[2], points[0]));
    const float length = std::sqrt(Dot(normal, normal));
    if (length > 0)
        normal = {normal.x / length, normal.y / length, normal.z / length};
    std::ostream& out = m.panes;
    out << "<PANE> " << argb[0] << ' ' << argb[1] << ' ' << argb[2] << ' ' << argb[3]
        << "  0.3 0.3 0.3 16  0 " << splits << "  " << floors[0] << ' ' << floors[1] << "  " << speeds[0]
        << ' ' << speeds[1] << "  " << thickness << "\n  " << normal.x << ' ' << normal.y << ' ' << normal.z
        << ' ' << -Dot(normal, points[0]) << "  " << count;
    for (const Vec& v : points)
    {
        out << "  ";
        WriteVec(out, v);
    }
    out << "\n  1 0  0.5 NOTEXTURE  0\n</PANE>\n";
    m.paneCount++;
    return true;
}

bool Emitter(std::istringstream& in, Manifest& m, Parser& p)
{
    std::string name;
    int type = 0, flags = 0, index = -1;
    Vec position, velocityMin, velocityMax;
    float size = 0, targetA = 0, targetB = 0, growth = 0, lifeMin = 0, lifeMax = 0, delayMin = 0,
          delayMax = 0;
    if (!IndexThenWord(in, index, name) || !(in >> type) || !ReadVec(in, position) ||
        !ReadVec(in, velocityMin) || !ReadVec(in, velocityMax) ||
        !(in >> size >> targetA >> targetB >> growth >> lifeMin >> lifeMax >> delayMin >> delayMax >> flags))
        return false;
    float colour[4] = {1, 1, 1, 1};
    std::string word;
    if (in >> word && !(word == "colour" && in >> colour[0] >> colour[1] >> colour[2] >> colour[3]))
        return false;
    std::ostringstream out;
    out << "*" << name << " 0  ";
    WriteVec(out, position);
    out << "  " << type << "  ";
    WriteVec(out, velocityMin);
    out << "  ";
    WriteVec(out, velocityMax);
    out << "  " << size << "  " << targetA << ' ' << targetB << "  " << growth << " 0  " << lifeMin << ' '
        << lifeMax << "  0  " << delayMin << ' ' << delayMax << "  -NULL_OBJECT-  " << flags << " \"" << name
        << "\"  " << colour[0] << ' ' << colour[1] << ' ' << colour[2] << ' ' << colour[3] << "\n";
    if (!m.emitters.Add(index, out.str()))
        p.Fail("emitter index " + std::to_string(index) + " is taken");
    return true;
}

// An emitter that is never on: no flags, nothing to emit.
std::string InertEmitter(int index)
{
    return "*Unused" + std::to_string(index) +
           " 0  0 -100000 0  0  0 0 0  0 0 0  1  0 0  0 0  1 1  0  1 1  -NULL_OBJECT-  0 \"Unused" +
           std::to_string(index) + "\"  1 1 1 1\n";
}

bool SoundEnvironment(std::istringstream& in, Manifest& m, Parser& p)
{
    std::string sample, name;
    int index = -1, positioned = 0, minInterval = 0, maxInterval = 0, active = 0;
    Vec position;
    float volume = 0, minDistance = 0, maxDistance = 0, baseVolume = 0;
    if (!IndexThenWord(in, index, sample) || !(in >> name) || !ReadVec(in, position) ||
        !(in >> positioned >> volume >> minDistance >> maxDistance >> baseVolume >> minInterval >>
          maxInterval >> active))
        return false;
    if (m.firstSample.empty())
        m.firstSample = sample;
    // Each record opens with its word ("ENV"): the game reads a word before
    // each record, and only "ENDENVS" ends the block.
    std::ostringstream out;
    // Each record opens with its keyword, as the game's reader takes it.
    out << "ENV \"" << sample << "\" \"" << name << "\" ";
    WriteVec(out, position);
    out << ' ' << positioned << "  " << volume << ' ' << minDistance << ' ' << maxDistance << ' '
        << baseVolume << "  " << minInterval << ' ' << maxInterval << "  " << active << "\n";
    if (!m.soundEnvironments.Add(index, out.str()))
        p.Fail("sound environment index " + std::to_string(index) + " is taken");
    return true;
}

bool Shrub(std::istringstream& in, Manifest& m)
{
    int list = 0, object = 0;
    Vec position;
    float turn = 0, scale = 1;
    if (!(in >> list) || list < 0 || list > 255 || !ReadVec(in, position) || !(in >> turn >> scale >> object))
        return false;
    while (int(m.shrubLists.size()) <= list)
    {
        m.shrubLists.emplace_back();
        m.shrubCounts.push_back(0);
    }
    std::ostream& out = m.shrubLists[size_t(list)];
    WriteVec(out, position);
    // Swaying (bit 31), lit by the world's default light.
    out << "  -2147483648  0 0 " << turn << "  " << scale << ' ' << object << "\n";
    m.shrubCounts[size_t(list)]++;
    return true;
}

std::string NameOf(const std::vector<Named>& names, int index)
{
    for (const Named& named : names)
        if (named.index == index)
            return named.name;
    return std::string();
}

// "voice NAME SIGNAL...": the speaker's sample in the level's sound cache.
bool Voice(std::istringstream& in, Manifest& m)
{
    std::string name;
    const bool named = static_cast<bool>(in >> name);
    const std::string signal = Rest(in);
    if (!named || signal.empty())
        return false;
    m.voices.push_back(name);
    m.samples << "sample " << name << " 22050 4 " << signal << "\n";
    m.bankNames << "name " << name << "\n";
    return true;
}

// "say VOICE LINE...": each line id an event of the level's bank in the voice.
bool Say(std::istringstream& in, Manifest& m, Parser& p)
{
    std::string voice;
    if (!(in >> voice))
        return false;
    if (std::find(m.voices.begin(), m.voices.end(), voice) == m.voices.end())
    {
        p.Fail("voice " + voice + " is not declared");
        return true;
    }
    int line = 0, count = 0;
    while (in >> line)
    {
        m.bankEvents << "event " << line << ' ' << voice << " 1.0 0.02 1.0 7 0 500 6000\n";
        count++;
    }
    return count > 0 && in.eof();
}

// "sound EVENT SAMPLE SIGNAL...": another event of the level's bank.
bool Sound(std::istringstream& in, Manifest& m)
{
    int event = 0;
    std::string sample;
    if (!(in >> event >> sample))
        return false;
    const std::string signal = Rest(in);
    if (signal.empty())
        return false;
    m.samples << "sample " << sample << " 22050 4 " << signal << "\n";
    m.bankNames << "name " << sample << "\n";
    m.bankEvents << "event " << event << ' ' << sample << " 1.0 0.05 1.0 7 0 500 6000\n";
    return true;
}

// "area NAME zones ZONE... members ID...": a guard area of the mission script
// information.
bool Area(std::istringstream& in, Manifest& m, Parser& p)
{
    std::string name, word;
    if (!(in >> name >> word) || word != "zones")
        return false;
    std::replace(name.begin(), name.end(), '_', ' ');
    std::vector<std::string> zones;
    std::vector<int> members;
    bool inMembers = false;
    while (in >> word)
    {
        if (word == "members")
            inMembers = true;
        else if (!inMembers)
            zones.push_back(word);
        else if (IsNumber(word))
            members.push_back(std::atoi(word.c_str()));
        else
            return false;
    }
    std::ostream& out = m.siAreas;
    out << '"' << name << "\" ZONES " << zones.size();
    for (const std::string& zone : zones)
        out << ' ' << zone;
    out << " MEMBERS " << members.size();
    for (int id : members)
    {
        const std::string member = NameOf(m.hloNames, id);
        if (member.empty())
            p.Fail("area " + name + ": no object has id " + std::to_string(id));
        out << " 1 " << id << ' ' << member;
    }
    out << "\n";
    m.siAreaCount++;
    return true;
}

std::string TextKey(const std::string& key)
{
    return key == "-" ? "\"\"" : key;
}

// "objective NAME RESULT N CONDITION N DONE START STATUS TITLE HINT N
// [regions I...] [hlos ID...] [markers X Y Z...] [descs I...]".
bool Objective(std::istringstream& in, Manifest& m, Parser& p)
{
    std::string name, result, condition, done, start, status, title, hint;
    int a = 0, b = 0, c = 0;
    if (!(in >> name >> result >> a >> condition >> b >> done >> start >> status >> title >> hint >> c))
        return false;
    std::vector<int> regions, hlos, descs;
    std::vector<Vec> markers;
    std::string word, list;
    while (in >> word)
    {
        if (word == "regions" || word == "hlos" || word == "markers" || word == "descs")
        {
            list = word;
            continue;
        }
        if (list == "markers")
        {
            Vec v;
            v.x = float(std::atof(word.c_str()));
            if (!(in >> v.y >> v.z))
                return false;
            markers.push_back(v);
        }
        else if ((list == "regions" || list == "hlos") && IsNumber(word))
            (list == "regions" ? regions : hlos).push_back(std::atoi(word.c_str()));
        else if (list == "descs" && IsNumber(word))
            descs.push_back(std::atoi(word.c_str()));
        else
            return false;
    }
    std::ostream& out = m.siObjectives;
    out << "DESC " << name << ' ' << result << ' ' << a << ' ' << condition << ' ' << b << ' '
        << TextKey(done) << ' ' << TextKey(start) << ' ' << status << "\n    " << TextKey(title) << ' '
        << TextKey(hint) << ' ' << c << "\n    REGIONS " << regions.size();
    for (int index : regions)
    {
        const std::string region = NameOf(m.regionNames, index);
        if (region.empty())
            p.Fail("objective " + name + ": no region has index " + std::to_string(index));
        out << ' ' << index << ' ' << region;
    }
    out << "\n    HLOS " << hlos.size();
    for (int id : hlos)
    {
        const std::string object = NameOf(m.hloNames, id);
        if (object.empty())
            p.Fail("objective " + name + ": no object has id " + std::to_string(id));
        out << ' ' << id << ' ' << object;
    }
    out << "\n    -1 0\n    DESCS " << descs.size();
    for (int index : descs)
        out << ' ' << index;
    out << "\n    MARKERS " << markers.size();
    for (const Vec& v : markers)
    {
        out << ' ';
        WriteVec(out, v);
    }
    out << "\n";
    m.siObjectiveCount++;
    return true;
}

bool ReadManifest(const char* path, Manifest& m)
{
    std::ifstream file(path);
    if (!file)
    {
        std::fprintf(stderr, "levelwrite: %s: cannot be read\n", path);
        return false;
    }
    Parser p{path};
    std::string text;
    while (std::getline(file, text))
    {
        p.line++;
        std::istringstream in(text);
        std::string word;
        if (!(in >> word) || word[0] == '#')
            continue;
        bool ok = true;
        if (word == "level")
        {
            ok = static_cast<bool>(in >> m.name);
            m.title = Rest(in);
        }
        else if (word == "instance")
            ok = Instance(in, m, p);
        else if (word == "link")
        {
            std::string child, parent;
            int mode = 0;
            ok = static_cast<bool>(in >> child >> parent >> mode);
            // Link records are words: the names go unquoted.
            m.links << child << ' ' << parent << ' ' << mode << "\n";
        }
        else if (word == "portal")
        {
            Portal portal;
            ok = static_cast<bool>(in >> portal.name >> portal.owner >> portal.target);
            m.portals.push_back(portal);
        }
        else if (word == "point")
        {
            Vec v;
            ok = !m.portals.empty() && ReadVec(in, v);
            if (ok)
                m.portals.back().points.push_back(v);
        }
        else if (word == "light")
            ok = Light(in, m);
        else if (word == "region")
            ok = Region(in, m, p);
        else if (word == "switch")
            ok = Switch(in, m);
        else if (word == "hlo")
            ok = Hlo(in, m);
        else if (word == "marker")
            ok = Marker(in, m);
        else if (word == "waypoint")
            ok = Waypoint(in, m, p);
        else if (word == "cover")
            ok = Cover(in, m);
        else if (word == "sky")
            m.sky << Rest(in) << "\n";
        else if (word == "rfx")
            m.rfx << Rest(in) << "\n";
        else if (word == "pane")
            ok = Pane(in, m);
        else if (word == "emitter")
            ok = Emitter(in, m, p);
        else if (word == "shrubobject")
        {
            std::string object;
            float distance = 0;
            ok = static_cast<bool>(in >> object >> distance);
            m.shrubObjects << '"' << object << "\" " << distance << "\n";
            m.shrubObjectCount++;
        }
        else if (word == "shrub")
            ok = Shrub(in, m);
        else if (word == "camera")
            ok = Camera(in, m, p);
        else if (word == "soundenv")
            ok = SoundEnvironment(in, m, p);
        else if (word == "strings")
            ok = static_cast<bool>(in >> m.strings);
        else if (word == "text")
        {
            std::string id, key;
            ok = static_cast<bool>(in >> id >> key);
            const std::string english = Rest(in);
            ok = ok && !english.empty();
            m.texts << (id == "-" ? "" : id) << '\t' << key << '\t' << english << "\n";
        }
        else if (word == "voice")
            ok = Voice(in, m);
        else if (word == "say")
            ok = Say(in, m, p);
        else if (word == "sound")
            ok = Sound(in, m);
        else if (word == "cache")
            ok = static_cast<bool>(in >> m.cacheBase);
        else if (word == "music")
            ok = static_cast<bool>(in >> m.musicBase);
        else if (word == "catalog")
            ok = static_cast<bool>(in >> m.catalogBase);
        else if (word == "loading")
        {
            m.loading << Rest(in) << "\n";
        }
        else if (word == "copy")
        {
            std::string file;
            ok = static_cast<bool>(in >> file);
            m.copies << file << "\n";
        }
        else if (word == "area")
            ok = Area(in, m, p);
        else if (word == "spawn")
        {
            std::string name;
            ok = static_cast<bool>(in >> name);
            m.siSpawns << "SPAWN " << name << ' ' << Rest(in) << "\n";
            m.siSpawnCount++;
        }
        else if (word == "damagezone")
        {
            int region = -1;
            ok = static_cast<bool>(in >> region);
            const std::string name = NameOf(m.regionNames, region);
            if (ok && name.empty())
                p.Fail("damage zone: no region has index " + std::to_string(region));
            m.siDamage << name << ' ' << Rest(in) << ' ' << name << "\n";
            m.siDamageCount++;
        }
        else if (word == "objective")
            ok = Objective(in, m, p);
        else if (word == "movie")
        {
            std::string file;
            ok = static_cast<bool>(in >> file);
            m.movies << '"' << file << "\"\n";
            m.movieCount++;
        }
        else
            p.Fail("unknown statement " + word);
        if (!ok)
            p.Fail("statement " + word + " is incomplete");
    }
    for (const Portal& portal : m.portals)
        if (portal.points.size() < 3)
        {
            p.line = 0;
            p.Fail("portal " + portal.name + " has fewer than three points");
        }
    return !p.failed;
}

std::string Environment(const Manifest& m, int steps)
{
    std::ostringstream out;
    out << "Version " << kVersion << "\n\"" << m.title << "\"\n" << steps << "\n0\n";
    out << m.instances.str() << "ENDI\n";
    out << m.links.str() << "ENDPCLINKS\n";
    out << "HLOUX\n" << m.hlos.str() << "HLOX\nHLOSX\nENDPCLINKS\n";
    int value = 1;
    for (const Portal& portal : m.portals)
        WritePortal(out, portal, value++);
    out << "ENDP\n" << m.lights.str() << "ENDL\n";
    // The sound environments, an unused index a silent one of the level's
    // first sample far out of play.
    out << m.soundEnvironments.Text(
        [&](int index)
        {
            return "ENV \"" + m.firstSample + "\" \"Unused" + std::to_string(index) +
                   "\" 0 -100000 0 1  0 1 2 0  0 0  0\n";
        });
    // The waypoint array's capacity, then the waypoints (an unused index one
    // out of play that leads nowhere); the cover point count, then the cover
    // points.
    out << "ENDENVS\n800\n"
        << m.waypoints.Text(
               [](int index)
               {
                   return "NEWENVWAYPT " + std::to_string(index) + " 0 \"Unused" + std::to_string(index) +
                          "\" 0 -100000 0  0 0 0  0 -1  7 7  0  0\n";
               })
        << "ENDWAYPTS\n";
    out << m.coverCount << "\n" << m.covers.str() << "ENDCOVERPOINTS\n" << m.markers.str() << "ENDMARKERS\n";
    // An unused region index: a small sphere far out of play.
    out << m.regions.Count() << "\n"
        << m.regions.Text([](int index)
                          { return "REGION \"Unused" + std::to_string(index) + "\" 1 0 -100000 0 1\n"; })
        << "ENDREGIONS\n";
    out << "NUMSWITCHES " << m.switchCount << "\n" << m.switches.str();
    out << m.sky.str();
    out << "<GLAZIER> " << std::max(16, m.paneCount) << "\n" << m.panes.str() << "</GLAZIER>\n";
    out << "<EMIT>\n" << m.emitters.Text(InertEmitter) << "</EMIT>\n";
    out << "GARDEN " << m.shrubObjectCount << ' ' << m.shrubLists.size() << "\n" << m.shrubObjects.str();
    for (size_t i = 0; i < m.shrubLists.size(); i++)
        out << m.shrubCounts[i] << "\n" << m.shrubLists[i].str();
    out << "ENDGARDEN END\n";
    out << "AAGUNS 0\n";
    out << "TEXANIM 0 0 0 0 0 0 0 0 0 0\n";
    for (int i = 0; i < 4; i++)
        out << "0 0 0 0 0\n";
    out << "0 0 0 0\nNAMES 0\n";
    out << "RENDERSETTINGS\nMode 0\nA 2\nB 128\nC 64\nD 255\nE 0\nF 128\nG 255\nH 1.0\nI 0\nJ 1.0\n";
    out << m.cameras.Count() << "\n"
        << m.cameras.Text([&](int index)
                          { return CameraText("Unused" + std::to_string(index), m.firstZone, Vec{}, Vec{}); })
        << "ENDC\n";
    out << "MOVIES " << m.movieCount << "\n" << m.movies.str();
    return out.str();
}

std::string PoolSizes(const Manifest& m, int steps)
{
    // Room for the level's own instances and objects with the defaults' margin.
    const int instances = 100 + 4 * (m.instanceCount + m.hloCount + m.switchCount);
    std::ostringstream out;
    out << "\"Loading Bar\" " << steps << "\n";
    const int counts[7] = {instances, 10, instances, 2000, 2000, 5000, 5000};
    for (int count : counts)
        out << "\"UNKNOWN_RELEASE\" " << count << "\n";
    out << "\"DynamicObjects\" 100\r\n\"MeBodies\" 250\r\n\"MeModels\" 200\r\n";
    return out.str();
}

std::string ScriptInformation(const Manifest& m)
{
    std::ostringstream out;
    out << "MISSION_SCRIPT_INFO\nVERSION 4\nAREAS " << m.siAreaCount << "\n"
        << m.siAreas.str() << "END_AREAS\nSPAWNPOINTS " << m.siSpawnCount << " 0\n"
        << m.siSpawns.str() << "DAMAGE ZONES " << m.siDamageCount << "\n"
        << m.siDamage.str() << "OBJECTIVE DESCRIPTIONS " << m.siObjectiveCount << "\n"
        << m.siObjectives.str() << "END\n";
    return out.str();
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(uchar(c)));
    return text;
}

// A file the manifest names, relative to the manifest's folder.
std::string Beside(const Manifest& m, const std::string& name)
{
    return name.empty() || name[0] == '/' ? name : m.manifestFolder + name;
}

bool ReadWhole(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "levelwrite: %s: cannot be read\n", path.c_str());
        return false;
    }
    std::ostringstream whole;
    whole << in.rdbuf();
    text = whole.str();
    return true;
}

// The shared sound cache description with the level's own samples after it;
// the streams' descriptions it names stay found from their own folder.
bool SoundCache(const Manifest& m, std::string& text)
{
    std::string base;
    if (!m.cacheBase.empty() && !ReadWhole(Beside(m, m.cacheBase), base))
        return false;
    const std::string baseFolder = Beside(m, m.cacheBase).substr(0, Beside(m, m.cacheBase).rfind('/') + 1);
    std::istringstream lines(base);
    std::ostringstream out;
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream in(line);
        std::string word, name, file, description;
        if (in >> word && (word == "stream" || word == "imus") && in >> name >> file >> description &&
            description[0] != '/')
            out << word << ' ' << name << ' ' << file << ' ' << baseFolder << description << "\n";
        else
            out << line << "\n";
    }
    out << "# The level's own samples.\n" << m.samples.str();
    text = out.str();
    return true;
}

// The level's catalog: its own files, then the shared lines.
bool CatalogList(const Manifest& m, std::string& text)
{
    std::string base;
    if (!m.catalogBase.empty() && !ReadWhole(Beside(m, m.catalogBase), base))
        return false;
    const std::string& n = m.name;
    const std::string folder = "Levels\\" + n + "\\";
    std::ostringstream out;
    out << "# The level's own files.\n";
    for (const char* ext : {".env", ".FAS", ".rfx", ".si", ".qtd", ".rmd"})
        out << folder << n << ext << "\n";
    std::string upper = n;
    for (char& c : upper)
        c = char(std::toupper(uchar(c)));
    out << folder << upper << ".OCT\n"
        << folder << upper << ".blf\n"
        << folder << upper << ".hmp\n"
        << m.strings << ".loc\n"
        << "data\\Sound\\" << n << ".sbk\n"
        << "data\\Sound\\" << Lower(n) << "Music.sbk\n";
    if (!m.loading.str().empty())
        out << "data\\Images\\" << n << "Load.bmp\n";
    out << m.copies.str() << base;
    text = out.str();
    return true;
}

bool WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out)
    {
        std::fprintf(stderr, "levelwrite: %s: cannot be written\n", path.c_str());
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
    {
        std::fprintf(stderr, "usage: levelwrite <manifest> <level folder> [<sources folder>]\n");
        return 2;
    }
    Manifest m;
    const std::string manifest = argv[1];
    m.manifestFolder = manifest.substr(0, manifest.rfind('/') + 1);
    if (!ReadManifest(argv[1], m))
        return 1;
    // The reader's progress steps: one a high-level object and a portal, and
    // the fixed steps of the sections.
    const int steps = 10 + m.hloCount + int(m.portals.size());
    const std::string base = std::string(argv[2]) + "/" + m.name;
    if (!WriteFile(base + ".env", Environment(m, steps)) || !WriteFile(base + ".FAS", PoolSizes(m, steps)) ||
        !WriteFile(base + ".rfx", m.rfx.str() + "REFX_END\n"))
        return 1;
    if (m.strings.empty())
        return 0;
    if (!WriteFile(base + ".si", ScriptInformation(m)))
        return 1;
    if (argc < 4)
        return 0;
    const std::string sources = std::string(argv[3]) + "/";
    std::string cache, music, catalog;
    if (!SoundCache(m, cache) || (!m.musicBase.empty() && !ReadWhole(Beside(m, m.musicBase), music)) ||
        !CatalogList(m, catalog))
        return 1;
    // Every language of the game's tables, the others taking the English text.
    const std::string header =
        "id\tkey\tEnglish\tFrench\tGerman\tSpanish\tItalian\tJapanese\tAmerican\tPolish\n";
    const bool written =
        WriteFile(sources + m.strings + ".strtab", header + m.texts.str()) &&
        WriteFile(sources + m.name + ".sbkdesc", m.bankNames.str() + m.bankEvents.str()) &&
        WriteFile(sources + Lower(m.name) + ".schdesc", cache) &&
        WriteFile(sources + Lower(m.name) + "Music.sbkdesc", music) &&
        WriteFile(sources + Lower(m.name) + ".catlist", catalog) &&
        (m.loading.str().empty() || WriteFile(sources + m.name + "Load.bmpdesc", m.loading.str()));
    return written ? 0 : 1;
}
