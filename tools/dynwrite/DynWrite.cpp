// dynwrite <source.dyndesc> <output.dyn>
//
// Writes the ".dyn" record of a simple body (version 5) from a description of
// "key value..." lines; '#' starts a comment. Keys, in centimetres, degrees
// and kilograms: mass, friction, inertia (x y z), centre (x y z), upright
// (negative: none), model (box, sphere or none), radius, sphereoffset (x y z),
// box (x y z), boxoffset (x y z), effects (bit 0 dust, bit 1 surface
// particles). Triples are written as the file holds them (f1 f2 f3).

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

// The record's fields in file order after the header.
const Field kFields[] = {{"mass", 1, "1"},          {"friction", 1, "2"},         {"inertia", 3, "1 1 1"},
                         {"centre", 3, "0 0 0"},    {"upright", 1, "-1"},         {"model", 1, "box"},
                         {"radius", 1, "0"},        {"sphereoffset", 3, "0 0 0"}, {"box", 3, "1 1 1"},
                         {"boxoffset", 3, "0 0 0"}, {"effects", 1, "0"}};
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
        bool known = false;
        for (const Field& f : kFields)
            if (key == f.key)
            {
                known = true;
                if (int(list.size()) != f.count)
                {
                    std::cerr << argv[1] << ":" << number << ": " << key << " takes " << f.count
                              << " value(s)\n";
                    return 1;
                }
            }
        if (!known)
        {
            std::cerr << argv[1] << ":" << number << ": unknown key " << key << "\n";
            return 1;
        }
        values[key] = list;
    }
    std::ostringstream out;
    out << "5 0\n";
    for (const Field& f : kFields)
    {
        std::string text = f.fallback;
        if (values.count(f.key))
        {
            text.clear();
            for (const std::string& v : values[f.key])
            {
                if (!text.empty())
                    text += ' ';
                text += v;
            }
        }
        if (std::string(f.key) == "model")
            out << (text == "box" ? 2 : text == "sphere" ? 1 : 0) << "\n";
        else
            out << text << "\n";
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
