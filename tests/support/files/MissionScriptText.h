#pragma once
// Mission script information texts for tests: objective descriptions in the
// ".si" text's order and a whole file around them.

#include <string>
#include <vector>

namespace
{
struct Description
{
    const char* action = "NONE";
    int32_t value = 0;
    const char* condition = "SCRIPT_TRIGGERED";
    int32_t target = -1;
    const char* status = "OBJECTIVE_STATUS_ACTIVE";
    const char* title = "";
    std::vector<int32_t> regions = {};
    std::vector<int32_t> ids = {};
    std::vector<int32_t> descriptions = {};
};

std::string Text(const Description& d)
{
    std::string s = std::string("DESC Objective ") + d.action + " " + std::to_string(d.value) + " " +
                    d.condition + " " + std::to_string(d.target) + " \"\" \"\" " + d.status + " \"" +
                    d.title + "\" \"\" 0 REGIONS " + std::to_string(d.regions.size());
    for (int32_t r : d.regions)
        s += " " + std::to_string(r) + " Region";
    s += " HLOS " + std::to_string(d.ids.size());
    for (int32_t id : d.ids)
        s += " " + std::to_string(id) + " Object";
    s += " -1 0 DESCS " + std::to_string(d.descriptions.size());
    for (int32_t n : d.descriptions)
        s += " " + std::to_string(n);
    return s + " MARKERS 0\n";
}

// A whole file: one spawn point whose group holds unit 21, then the descriptions.
std::string SiFile(const std::vector<Description>& descriptions)
{
    std::string s = "MISSION_SCRIPT_INFO\nVERSION 4\nAREAS 0\nEND_AREAS\nSPAWNPOINTS 1 0\n"
                    "SPAWN Spawn0 1 0.0 0.0 0.0 1 3 10 UNKNOWN_AREA 21 Unit21 0 0\n"
                    "DAMAGE ZONES 0\nOBJECTIVE DESCRIPTIONS " +
                    std::to_string(descriptions.size()) + "\n";
    for (const Description& d : descriptions)
        s += Text(d);
    return s + "END\n";
}
} // namespace
