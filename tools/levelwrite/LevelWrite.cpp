// levelwrite: writes a level's environment file (".env"), pool sizes file
// (".FAS") and render effects file (".rfx") from a small manifest.
//
//     levelwrite <manifest> <output folder>
//
// One statement a line; '#' starts a comment line. Names are single words.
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
//     marker <index> <x y z> <name> [<link>...]   a route marker (at most five links); octbuild
//                                 puts it, by its index, into the level's routing files
//     waypoint <index> <name> <x y z> <wait ms> <next index or -1>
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

struct Portal
{
    std::string name, owner, target;
    std::vector<Vec> points;
};

struct Manifest
{
    std::string name = "Level";
    std::string title = "Level";
    std::ostringstream instances, links, hlos, lights, regions, switches, markers, sky, rfx, panes, emitters,
        shrubObjects, cameras, movies;
    std::ostringstream waypoints, covers;
    std::vector<Portal> portals;
    std::vector<std::ostringstream> shrubLists;
    std::vector<int> shrubCounts;
    int instanceCount = 0, hloCount = 0, regionCount = 0, switchCount = 0, markerCount = 0, paneCount = 0,
        shrubObjectCount = 0;
    int coverCount = 0, cameraCount = 0, movieCount = 0;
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

bool Region(std::istringstream& in, Manifest& m)
{
    std::string kind, name;
    if (!(in >> kind >> name))
        return false;
    std::ostream& out = m.regions;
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
    m.regionCount++;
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
    int waypoint = -1, stance = 1, alert = 0, active = 0;
    unsigned long instanceFlags = 0;
    while (in >> word)
    {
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
        << active << "  0 0 0  1  " << stance << "  " << alert << " 0\n";
    // Block: five floats and an int, the later values, no instance, no text, no flags, no switches.
    out << "  0 0 0 0 0 0  0 0  0  0  0 0  \"NONE\" \"NONE\" 0 0\n";
    out << "  0 0  0  -1  1 1  0 100 -400  0 100 100  1  1 0  -1  0\n";
    m.hloCount++;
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

bool Waypoint(std::istringstream& in, Manifest& m)
{
    int index = 0, wait = 0, next = -1;
    std::string name;
    Vec position;
    if (!(in >> index >> name) || !ReadVec(in, position) || !(in >> wait >> next))
        return false;
    // Index, a dropped value, name, position, no facing, wait, next, the two
    // patrol values, no branch and a dropped value.
    m.waypoints << "NEWENVWAYPT " << index << " 0 \"" << name << "\" ";
    WriteVec(m.waypoints, position);
    m.waypoints << "  0 0 0  " << wait << ' ' << next << "  7 7  0  0\n";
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
bool Camera(std::istringstream& in, Manifest& m)
{
    std::string name, zone;
    Vec position, angles;
    if (!(in >> name >> zone) || !ReadVec(in, position) || !ReadVec(in, angles))
        return false;
    std::ostream& out = m.cameras;
    out << "CAMFREE \"" << name << "\" 0 \"" << zone << "\"\n";
    WriteVec(out, position);
    out << ' ';
    WriteVec(out, angles);
    out << "\n0 -1 0 0 0.1\n0 0 0 0 0 0 0\n0 70 70 70 0\n0 0 0\n0 0 0\n";
    m.cameraCount++;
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

bool Emitter(std::istringstream& in, Manifest& m)
{
    std::string name;
    int type = 0, flags = 0;
    Vec position, velocityMin, velocityMax;
    float size = 0, targetA = 0, targetB = 0, growth = 0, lifeMin = 0, lifeMax = 0, delayMin = 0,
          delayMax = 0;
    if (!(in >> name >> type) || !ReadVec(in, position) || !ReadVec(in, velocityMin) ||
        !ReadVec(in, velocityMax) ||
        !(in >> size >> targetA >> targetB >> growth >> lifeMin >> lifeMax >> delayMin >> delayMax >> flags))
        return false;
    float colour[4] = {1, 1, 1, 1};
    std::string word;
    if (in >> word && !(word == "colour" && in >> colour[0] >> colour[1] >> colour[2] >> colour[3]))
        return false;
    std::ostream& out = m.emitters;
    out << "*" << name << " 0  ";
    WriteVec(out, position);
    out << "  " << type << "  ";
    WriteVec(out, velocityMin);
    out << "  ";
    WriteVec(out, velocityMax);
    out << "  " << size << "  " << targetA << ' ' << targetB << "  " << growth << " 0  " << lifeMin << ' '
        << lifeMax << "  0  " << delayMin << ' ' << delayMax << "  -NULL_OBJECT-  " << flags << " \"" << name
        << "\"  " << colour[0] << ' ' << colour[1] << ' ' << colour[2] << ' ' << colour[3] << "\n";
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
            ok = Region(in, m);
        else if (word == "switch")
            ok = Switch(in, m);
        else if (word == "hlo")
            ok = Hlo(in, m);
        else if (word == "marker")
            ok = Marker(in, m);
        else if (word == "waypoint")
            ok = Waypoint(in, m);
        else if (word == "cover")
            ok = Cover(in, m);
        else if (word == "sky")
            m.sky << Rest(in) << "\n";
        else if (word == "rfx")
            m.rfx << Rest(in) << "\n";
        else if (word == "pane")
            ok = Pane(in, m);
        else if (word == "emitter")
            ok = Emitter(in, m);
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
            ok = Camera(in, m);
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
    // The waypoint array's capacity, then the waypoints; the cover point
    // count, then the cover points.
    out << "ENDENVS\n800\n" << m.waypoints.str() << "ENDWAYPTS\n";
    out << m.coverCount << "\n" << m.covers.str() << "ENDCOVERPOINTS\n" << m.markers.str() << "ENDMARKERS\n";
    out << m.regionCount << "\n" << m.regions.str() << "ENDREGIONS\n";
    out << "NUMSWITCHES " << m.switchCount << "\n" << m.switches.str();
    out << m.sky.str();
    out << "<GLAZIER> " << std::max(16, m.paneCount) << "\n" << m.panes.str() << "</GLAZIER>\n";
    out << "<EMIT>\n" << m.emitters.str() << "</EMIT>\n";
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
    out << m.cameraCount << "\n" << m.cameras.str() << "ENDC\n";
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
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: levelwrite <manifest> <output folder>\n");
        return 2;
    }
    Manifest m;
    if (!ReadManifest(argv[1], m))
        return 1;
    // The reader's progress steps: one a high-level object and a portal, and
    // the fixed steps of the sections.
    const int steps = 10 + m.hloCount + int(m.portals.size());
    const std::string base = std::string(argv[2]) + "/" + m.name;
    return WriteFile(base + ".env", Environment(m, steps)) && WriteFile(base + ".FAS", PoolSizes(m, steps)) &&
                   WriteFile(base + ".rfx", m.rfx.str() + "REFX_END\n")
               ? 0
               : 1;
}
