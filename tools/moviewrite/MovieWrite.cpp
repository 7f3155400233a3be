// moviewrite <manifest> <output>: writes an in-engine cut-scene file (the
// newest version the game reads) from a short manifest, filling in what the
// file repeats for every event: its flags, its eight value kinds from the
// game's event vocabulary. Lines of the manifest (# starts a comment):
//
//     movie "NAME"                 the movie's name
//     flags VALUE                  the movie flags (decimal or 0x...)
//     soundbank FILE               the bank actor sounds play from
//     scene NAME                   a scene; the lines below belong to it
//     event TIME ME_NAME VALUES... an event of the scene at TIME seconds, with
//                                  one value per kind the event reads
//     trigger NAME TTYPE_KIND FIELDS...   a trigger and its kind's fields
//     bind SCENE TRIGGER           a binding of a trigger to a scene
//
// Values are written as given; a quoted value is one value.

#include "movie/EMovie.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct Scene
{
    std::string name;
    std::vector<std::string> events;
};

struct Manifest
{
    std::string name = "Movie";
    uint32_t flags = 0;
    std::string soundBank;
    std::vector<Scene> scenes;
    std::vector<std::string> triggers;
    std::vector<std::string> bindings;
};

// The words of a line; a quoted run is one word, quotes kept.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        if (i >= line.size() || line[i] == '#')
            break;
        size_t end = i;
        if (line[i] == '"')
        {
            end = line.find('"', i + 1);
            end = end == std::string::npos ? line.size() : end + 1;
        }
        else
            while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])))
                ++end;
        words.push_back(line.substr(i, end - i));
        i = end;
    }
    return words;
}

std::string Quoted(const std::string& word)
{
    return !word.empty() && word.front() == '"' ? word : "\"" + word + "\"";
}

bool Fail(const std::string& manifest, int line, const std::string& why)
{
    std::cerr << manifest << ":" << line << ": " << why << "\n";
    return false;
}

bool Parse(const std::string& path, Manifest& m)
{
    std::ifstream in(path);
    if (!in)
        return Fail(path, 0, "cannot be read");
    std::string line;
    int number = 0;
    while (std::getline(in, line))
    {
        ++number;
        const std::vector<std::string> w = Words(line);
        if (w.empty())
            continue;
        const std::string& what = w[0];
        if (what == "movie" && w.size() == 2)
            m.name = w[1].front() == '"' ? w[1].substr(1, w[1].size() - 2) : w[1];
        else if (what == "flags" && w.size() == 2)
            m.flags = uint32_t(std::strtoul(w[1].c_str(), nullptr, 0));
        else if (what == "soundbank" && w.size() == 2)
            m.soundBank = w[1];
        else if (what == "scene" && w.size() == 2)
            m.scenes.push_back({w[1], {}});
        else if (what == "event" && w.size() >= 3)
        {
            if (m.scenes.empty())
                return Fail(path, number, "an event before any scene");
            const int32_t id = LookupMovieEventId(w[2].c_str());
            if (id == ME_NOP && w[2] != "ME_NOP")
                return Fail(path, number, "no event is named " + w[2]);
            const MovieEventVocabulary& row = GetMovieEventVocabulary(id);
            size_t kinds = 0;
            while (kinds < MOVIE_EVENT_VALUES && row.kinds[kinds] != MEVAR_NOVAR)
                ++kinds;
            if (w.size() - 3 != kinds)
                return Fail(path, number,
                            w[2] + " takes " + std::to_string(kinds) + " values, not " +
                                std::to_string(w.size() - 3));
            std::ostringstream event;
            event << "EVENT \"" << row.fileName << "\" 0 0 0 " << w[1] << " 1.0";
            for (int32_t kind : row.kinds)
                event << " " << MovieVariableKindName(kind);
            for (size_t i = 3; i < w.size(); ++i)
                event << " " << w[i];
            m.scenes.back().events.push_back(event.str());
        }
        else if (what == "trigger" && w.size() >= 3)
        {
            if (LookupMovieTriggerKind(w[2].c_str()) < 0)
                return Fail(path, number, "no trigger kind is named " + w[2]);
            std::string trigger = Quoted(w[1]) + " " + w[2] + " 0";
            for (size_t i = 3; i < w.size(); ++i)
                trigger += " " + w[i];
            m.triggers.push_back(trigger);
        }
        else if (what == "bind" && w.size() == 3)
            m.bindings.push_back(Quoted(w[1]) + " " + Quoted(w[2]));
        else
            return Fail(path, number, "cannot read \"" + line + "\"");
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: moviewrite <manifest> <output>\n";
        return 2;
    }
    Manifest m;
    if (!Parse(argv[1], m))
        return 1;
    std::ostringstream out;
    out << "VERSION 13\nFLAGS " << m.flags << "\nLOCALEFILE \"\"\nSOUNDBANK \"" << m.soundBank
        << "\"\nINITCAMERAID NO_CAMERA\nHEADER 0 0 0\nMOVIE\n\"" << m.name << "\"\n"
        << m.scenes.size() << "\n";
    for (const Scene& scene : m.scenes)
    {
        out << "SCENE " << Quoted(scene.name) << " " << (scene.events.empty() ? 0 : 1) << "\n";
        if (scene.events.empty())
            continue;
        out << "TRACK \"Main\" " << scene.events.size() << "\n";
        for (const std::string& event : scene.events)
            out << event << "\n";
    }
    out << "TRIGGERS " << m.triggers.size() << "\n";
    for (const std::string& trigger : m.triggers)
        out << trigger << "\n";
    out << "BINDINGS " << m.bindings.size() << "\n";
    for (const std::string& binding : m.bindings)
        out << binding << "\n";
    std::ofstream file(argv[2], std::ios::binary);
    file << out.str();
    file.close();
    if (!file)
    {
        std::cerr << argv[2] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
