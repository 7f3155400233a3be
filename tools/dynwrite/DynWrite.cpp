// dynwrite <source.dyndesc> <output.dyn>
//
// Writes one ".dyn" record from a description of "key value..." lines; '#'
// starts a comment. Lengths are centimetres, angles degrees, masses
// kilograms; triples are written as the file holds them (f1 f2 f3).
//
// "kind" chooses the record (simple when missing):
// - simple (version 5): mass, friction, inertia (x y z), centre (x y z),
//   upright (negative: none), model (box, sphere or none), radius,
//   sphereoffset (x y z), box (x y z), boxoffset (x y z), effects (bit 0
//   dust, bit 1 surface particles).
// - wheeled (version 5): drive, drive2, steering, ride, mass, inertia, centre,
//   box, boxoffset, travel, suspension, damping, lowershare, divisor, slip,
//   softness, reserved, loosesoftness, cornering2, cornering, wheelbase,
//   wheelmass; one "wheel" line per wheel: flags radius steering master
//   x y z collisionradius cx cy cz object; one "part" line per part:
//   x y z open closed third object.
// - tracked (version 8): drive, drive2, ride, mass, inertia, centre, box,
//   boxoffset, lefttrack, righttrack, tracklength; one "roadwheel" line per
//   road wheel: flags radius value number x y z collisionradius cx cy cz
//   object; one "part" line per part: x y z open closed speed ax ay az
//   object.
// - heli (version 1): forward, vertical, pitch, roll, rotor1 (axis name),
//   rotor2 (axis name).
// - plane (version 4): speed, climb, pitch, bank, propeller (0 or 1, axis,
//   name).

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct Field
{
    const char* key;
    int count;
    const char* fallback;
};

// The list keys: each line adds one entry of the count of values.
struct ListField
{
    const char* key;
    int count;
};

struct Kind
{
    const char* name;
    const char* header;
    std::vector<Field> fields;
    // Each list is written after the fields as its entry count, then the
    // entries.
    std::vector<ListField> lists;
};

const std::vector<Kind>& Kinds()
{
    static const std::vector<Kind> kinds = {
        {"simple",
         "5 0",
         {{"mass", 1, "1"},
          {"friction", 1, "2"},
          {"inertia", 3, "1 1 1"},
          {"centre", 3, "0 0 0"},
          {"upright", 1, "-1"},
          {"model", 1, "box"},
          {"radius", 1, "0"},
          {"sphereoffset", 3, "0 0 0"},
          {"box", 3, "1 1 1"},
          {"boxoffset", 3, "0 0 0"},
          {"effects", 1, "0"}},
         {}},
        {"wheeled",
         "5 0",
         {{"drive", 1, "5"},        {"drive2", 1, "5"},     {"steering", 1, "0.785398"},
          {"ride", 1, "0"},         {"mass", 1, "1"},       {"inertia", 3, "1 1 1"},
          {"centre", 3, "0 0 0"},   {"box", 3, "1 1 1"},    {"boxoffset", 3, "0 0 0"},
          {"travel", 1, "20"},      {"suspension", 1, "0"}, {"damping", 1, "0.7"},
          {"lowershare", 1, "0.5"}, {"divisor", 1, "1"},    {"slip", 1, "0.01"},
          {"softness", 1, "0.001"}, {"reserved", 1, "0"},   {"loosesoftness", 1, "0.001"},
          {"cornering2", 1, "50"},  {"cornering", 1, "-1"}, {"wheelbase", 1, "0"},
          {"wheelmass", 1, "1"}},
         {{"wheel", 12}, {"part", 7}}},
        {"tracked",
         "8 0",
         {{"drive", 1, "5"},
          {"drive2", 1, "5"},
          {"ride", 1, "0"},
          {"mass", 1, "1"},
          {"inertia", 3, "1 1 1"},
          {"centre", 3, "0 0 0"},
          {"box", 3, "1 1 1"},
          {"boxoffset", 3, "0 0 0"},
          {"lefttrack", 1, "-"},
          {"righttrack", 1, "-"},
          {"tracklength", 1, "0"}},
         {{"roadwheel", 12}, {"part", 10}}},
        {"heli",
         "1 0",
         {{"forward", 1, "2000"},
          {"vertical", 1, "500"},
          {"pitch", 1, "45"},
          {"roll", 1, "45"},
          {"rotor1", 2, "1 \"\""},
          {"rotor2", 2, "0 \"\""}},
         {}},
        {"plane",
         "4 0",
         {{"speed", 1, "3000"},
          {"climb", 1, "500"},
          {"pitch", 1, "70"},
          {"bank", 1, "45"},
          {"propeller", 3, "0 2 \"\""}},
         {}},
    };
    return kinds;
}

std::string Join(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& w : words)
    {
        if (!text.empty())
            text += ' ';
        text += w;
    }
    return text;
}

// A name is quoted in the heli's and plane's records.
std::string Quoted(const std::string& word)
{
    return !word.empty() && word[0] == '"' ? word : "\"" + word + "\"";
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: dynwrite <source.dyndesc> <output.dyn>\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in)
    {
        std::cerr << "dynwrite: cannot open " << argv[1] << "\n";
        return 1;
    }
    std::map<std::string, std::vector<std::string>> values;
    std::map<std::string, std::vector<std::vector<std::string>>> lists;
    std::vector<std::pair<int, std::string>> lines;
    const Kind* kind = &Kinds()[0];
    std::string line;
    int number = 0;
    while (std::getline(in, line))
    {
        ++number;
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string key;
        if (!(words >> key))
            continue;
        std::vector<std::string> list;
        for (std::string word; words >> word;)
            list.push_back(word);
        if (key == "kind")
        {
            kind = nullptr;
            for (const Kind& k : Kinds())
                if (list.size() == 1 && list[0] == k.name)
                    kind = &k;
            if (!kind)
            {
                std::cerr << argv[1] << ":" << number
                          << ": kind is simple, wheeled, tracked, heli or plane\n";
                return 1;
            }
            continue;
        }
        lines.emplace_back(number, line);
    }
    // The lines again, now that the kind is known.
    for (const auto& [at, text] : lines)
    {
        std::istringstream words(text);
        std::string key;
        words >> key;
        std::vector<std::string> list;
        for (std::string word; words >> word;)
            list.push_back(word);
        int wanted = -1;
        bool isList = false;
        for (const Field& f : kind->fields)
            if (key == f.key)
                wanted = f.count;
        for (const ListField& l : kind->lists)
            if (key == l.key)
            {
                wanted = l.count;
                isList = true;
            }
        if (wanted < 0)
        {
            std::cerr << argv[1] << ":" << at << ": unknown key " << key << " for a " << kind->name
                      << " record\n";
            return 1;
        }
        if (int(list.size()) != wanted)
        {
            std::cerr << argv[1] << ":" << at << ": " << key << " takes " << wanted << " value(s)\n";
            return 1;
        }
        if (isList)
            lists[key].push_back(list);
        else
            values[key] = list;
    }

    std::ostringstream out;
    out << kind->header << "\n";
    const bool quotedNames = std::string(kind->name) == "heli" || std::string(kind->name) == "plane";
    for (const Field& f : kind->fields)
    {
        std::string text = f.fallback;
        if (values.count(f.key))
        {
            std::vector<std::string> v = values[f.key];
            if (quotedNames && v.size() >= 2)
                v.back() = Quoted(v.back());
            text = Join(v);
        }
        if (std::string(f.key) == "model" && std::string(kind->name) == "simple")
            out << (text == "box" ? 2 : text == "sphere" ? 1 : 0) << "\n";
        else
            out << text << "\n";
    }
    for (const ListField& l : kind->lists)
    {
        const std::vector<std::vector<std::string>>& entries = lists[l.key];
        out << entries.size() << "\n";
        for (const std::vector<std::string>& entry : entries)
            out << Join(entry) << "\n";
    }
    std::ofstream file(argv[2], std::ios::binary);
    file << out.str();
    if (!file)
    {
        std::cerr << "dynwrite: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
