// sndpack: builds the sound data of the demo pack from small text
// descriptions. The kind of file is taken from the output's extension:
//
//   sndpack Sounds.schdesc FrontEnd.sch   sound cache: banks, samples, streams, I-Music
//   sndpack Interface.sbkdesc Interface.sbk   sound bank file
//   sndpack Speech.psfdesc Speech.psf      stereo stream file
//   sndpack Music.imudesc Music.imu        interactive music file
//
// Every description is a list of lines ('#' starts a comment):
//   sample <name> <rate> <bits 4|8> <signal>          in-memory sample (".sch")
//   stream <name> <game file name> <.psfdesc>          streamed sample (".sch")
//   imus <name> <game file name> <.imudesc>            I-Music stream (".sch")
//   selector <n>                                       selector of the samples that follow (".sch")
//   bank <name>                                        a bank chunk; its events follow (".sch")
//   name <sample name>                                 a name for the bank's information table (".sbk")
//   event <id> <sample> <volume> <pitch> <weight> [<priority> <rolloff> <min> <max>]
//   rate <hz>, bits <4|8>, left <signal>, right <signal>                 (".psfdesc")
//   section <n> next <a> <b> <c> <d> [format <0|1|3> <signal>]           (".imudesc"; section 0 has no
//   signal)
// Signals: tone <hz> <ms> [amp], chirp <hz0> <hz1> <ms> [amp], noise <ms> [amp] [seed],
// burst <ms> [amp] [seed] (noise with a falling envelope), melody <ms per note> <amp> <notes...>
// (plucked notes in turn, each over its octave below as a soft bass: a note is a letter A to G, an
// optional 'b' (flat) and an octave 1 to 7, "-" a rest, "C4" middle C; the notes run to the end of
// the line). Rates of ".psf" and I-Music data are 44100.

#include "tools/common/AdpcmEncoder.h"
#include "tools/common/SoundWriters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct Failure
{
    std::string text;
};

[[noreturn]] void Fail(const std::string& where, const std::string& text)
{
    throw Failure{where + ": " + text};
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        Fail(path, "cannot be read");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
    {
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        if (line.find_first_not_of(" \t\r") != std::string::npos)
            lines.push_back(line);
    }
    return lines;
}

// The frequency of a note name ("A4" 440 Hz, "Bb3"), 0 for a rest
// ("-"), or below 0 when the name is no note.
double NoteFrequency(const std::string& name)
{
    if (name == "-")
        return 0.0;
    static const int semitones[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G from C
    if (name.size() < 2 || name.size() > 3 || name[0] < 'A' || name[0] > 'G')
        return -1.0;
    int n = semitones[name[0] - 'A'];
    size_t at = 1;
    if (name[at] == 'b')
    {
        n -= 1;
        ++at;
    }
    if (at + 1 != name.size() || name[at] < '1' || name[at] > '7')
        return -1.0;
    const int fromA4 = (name[at] - '4') * 12 + n - 9;
    return 440.0 * std::pow(2.0, fromA4 / 12.0);
}

// Plucked notes one after another: a quick rise and an exponential fall, the
// note with a little of its second harmonic, over its octave below.
std::vector<int16_t> Melody(std::istringstream& in, uint32_t rate, const std::string& where)
{
    double ms = 0, amp = 0;
    if (!(in >> ms >> amp) || ms < 20 || ms > 5000 || amp <= 0 || amp > 1)
        Fail(where, "melody needs: ms per note (20 to 5000) and amplitude (0 to 1)");
    std::vector<double> notes;
    for (std::string name; in >> name;)
    {
        const double f = NoteFrequency(name);
        if (f < 0)
            Fail(where, "\"" + name + "\" is no note");
        notes.push_back(f);
    }
    if (notes.empty() || notes.size() * ms > 60000)
        Fail(where, "a melody needs notes, at most a minute of them");
    const size_t each = size_t(ms * rate / 1000.0);
    std::vector<int16_t> out(each * notes.size());
    const double attack = rate * 0.006;
    for (size_t k = 0; k < notes.size(); ++k)
    {
        const double f = notes[k];
        for (size_t i = 0; f > 0 && i < each; ++i)
        {
            const double t = double(i) / rate;
            const double envelope = std::min(1.0, i / attack) * std::exp(-3.0 * double(i) / each) *
                                    std::min(1.0, (each - i) / attack);
            const double v = 0.6 * std::sin(2 * M_PI * f * t) + 0.15 * std::sin(4 * M_PI * f * t) +
                             0.25 * std::sin(M_PI * f * t);
            out[k * each + i] = int16_t(std::lrint(v * amp * envelope * 32767.0));
        }
    }
    return out;
}

std::vector<int16_t> Signal(std::istringstream& in, uint32_t rate, const std::string& where)
{
    std::string kind;
    in >> kind;
    if (kind == "melody")
        return Melody(in, rate, where);
    double a = 0, b = 0, ms = 0, amp = 0.5, seed = 1;
    if (kind == "tone")
        in >> a >> ms;
    else if (kind == "chirp")
        in >> a >> b >> ms;
    else if (kind == "noise" || kind == "burst")
        in >> ms;
    else
        Fail(where, "unknown signal \"" + kind + "\"");
    if (in.fail() || ms <= 0 || ms > 60000)
        Fail(where, "bad signal values");
    if (!(in >> amp))
        amp = 0.5;
    if (!(in >> seed))
        seed = 1;
    size_t count = size_t(ms * rate / 1000.0);
    std::vector<int16_t> out(count);
    uint32_t state = uint32_t(seed) * 2654435761u + 1;
    double phase = 0;
    const double edge = rate * 0.005; // 5 ms fades against clicks
    for (size_t i = 0; i < count; ++i)
    {
        double t = double(i) / rate;
        double v;
        if (kind == "tone" || kind == "chirp")
        {
            double f = kind == "tone" ? a : a + (b - a) * t / (ms / 1000.0);
            phase += 2.0 * M_PI * f / rate;
            v = std::sin(phase);
        }
        else
        {
            state = state * 1103515245u + 12345u;
            v = double((state >> 16) & 0x7FFF) / 16383.5 - 1.0;
            if (kind == "burst")
                v *= std::exp(-5.0 * double(i) / count);
        }
        double envelope = 1.0;
        if (i < edge)
            envelope = i / edge;
        if (count - i < edge)
            envelope = std::min(envelope, (count - i) / edge);
        out[i] = int16_t(std::lrint(v * amp * envelope * 32767.0));
    }
    return out;
}

SoundEntryDesc Entry(std::istringstream& in, const std::string& where)
{
    SoundEntryDesc e;
    std::string sample;
    in >> sample >> e.volume >> e.pitchVariation >> e.weight;
    if (in.fail())
        Fail(where, "event needs: id sample volume pitch weight");
    e.sampleId = SoundSampleId(sample);
    uint32_t priority, rolloff;
    if (in >> priority >> rolloff >> e.minDistance >> e.maxDistance)
    {
        e.priority = uint16_t(priority);
        e.rolloffMode = uint16_t(rolloff);
    }
    return e;
}

void AddEvent(std::vector<SoundEventDesc>& events, std::istringstream& in, const std::string& where)
{
    uint32_t id;
    if (!(in >> id) || id > 0xFFFF)
        Fail(where, "bad event id");
    SoundEntryDesc entry = Entry(in, where);
    for (SoundEventDesc& e : events)
        if (e.id == id)
        {
            e.entries.push_back(entry);
            return;
        }
    events.push_back(SoundEventDesc{uint16_t(id), {entry}});
}

struct Stream
{
    uint32_t rate = 44100;
    uint32_t bits = 4;
    std::string adpcm;
};

Stream BuildStream(const std::string& path)
{
    Stream s;
    std::vector<int16_t> left, right;
    int n = 0;
    for (const std::string& line : ReadLines(path))
    {
        std::string where = path + ":" + std::to_string(++n);
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "rate")
            in >> s.rate;
        else if (word == "bits")
            in >> s.bits;
        else if (word == "left")
            left = Signal(in, s.rate, where);
        else if (word == "right")
            right = Signal(in, s.rate, where);
        else
            Fail(where, "unknown line \"" + word + "\"");
    }
    if (s.bits != 4 && s.bits != 8)
        Fail(path, "bits must be 4 or 8");
    s.adpcm = AdpcmEncodeStereo(left, right, s.bits == 8);
    return s;
}

struct Music
{
    std::string file;
    std::vector<IMusSectionDesc> sections;
};

Music BuildMusic(const std::string& path)
{
    Music m;
    int n = 0;
    for (const std::string& line : ReadLines(path))
    {
        std::string where = path + ":" + std::to_string(++n);
        std::istringstream in(line);
        std::string word, next;
        uint32_t index;
        in >> word >> index >> next;
        if (word != "section" || next != "next" || index != m.sections.size())
            Fail(where, "expected \"section <n> next a b c d\" with sections in order");
        IMusSectionDesc section;
        for (uint16_t& v : section.next)
            in >> v;
        if (in.fail())
            Fail(where, "a section needs four next sections");
        section.offset = uint32_t(m.file.size());
        std::string format;
        uint32_t codec = 0;
        std::string data;
        if (in >> format)
        {
            if (format != "format" || !(in >> codec) || (codec != 0 && codec != 1 && codec != 3))
                Fail(where, "expected \"format 0|1|3 <signal>\"");
            std::vector<int16_t> mono = Signal(in, 44100, where);
            if (codec == 3)
                for (int16_t v : mono)
                {
                    AppendLE16(data, uint16_t(v));
                    AppendLE16(data, uint16_t(v));
                }
            else
                data = AdpcmEncodeStereo(mono, mono, codec == 1);
        }
        m.file += SoundIMusSection(codec, data);
        m.sections.push_back(section);
    }
    for (const IMusSectionDesc& s : m.sections)
        for (uint16_t v : s.next)
            if (v >= m.sections.size())
                Fail(path, "a section names a section that does not exist");
    return m;
}

std::string Relative(const std::string& description, const std::string& other)
{
    return (std::filesystem::path(description).parent_path() / other).string();
}

std::string BuildCache(const std::string& path)
{
    std::string chunks;
    uint32_t selector = 0xFFFFFFFFu;
    std::string bankName;
    std::vector<SoundEventDesc> bankEvents;
    auto flushBank = [&]()
    {
        if (!bankName.empty())
            chunks += SoundChunk(
                "BANK", SoundBankChunkData(ElfHash(bankName.data(), uint32_t(bankName.size())), bankEvents));
        bankName.clear();
        bankEvents.clear();
    };
    int n = 0;
    for (const std::string& line : ReadLines(path))
    {
        std::string where = path + ":" + std::to_string(++n);
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "selector")
            in >> selector;
        else if (word == "sample")
        {
            std::string name;
            uint32_t rate, bits;
            in >> name >> rate >> bits;
            if (in.fail() || (bits != 4 && bits != 8) || rate < 100 || rate > 65535)
                Fail(where, "sample needs: name rate bits(4|8) signal");
            std::string adpcm = AdpcmEncodeMono(Signal(in, rate, where), bits == 8);
            chunks += SoundChunk(
                "PFSM", SoundMemorySampleChunkData(selector, SoundSampleId(name), rate, bits, adpcm));
        }
        else if (word == "stream")
        {
            std::string name, file, description;
            in >> name >> file >> description;
            Stream s = BuildStream(Relative(path, description));
            chunks += SoundChunk("PFST", SoundStreamChunkData(selector, SoundSampleId(name), s.rate, s.bits,
                                                              uint32_t(s.adpcm.size() / 2), file));
        }
        else if (word == "imus")
        {
            std::string name, file, description;
            in >> name >> file >> description;
            Music m = BuildMusic(Relative(path, description));
            chunks += SoundChunk("IMUS", SoundIMusChunkData(SoundSampleId(name), file, m.sections));
        }
        else if (word == "bank")
        {
            flushBank();
            in >> bankName;
        }
        else if (word == "event")
        {
            if (bankName.empty())
                Fail(where, "event outside a bank");
            AddEvent(bankEvents, in, where);
        }
        else
            Fail(where, "unknown line \"" + word + "\"");
    }
    flushBank();
    return SoundCacheFile(chunks);
}

std::string BuildBank(const std::string& path)
{
    std::vector<std::string> names;
    std::vector<SoundEventDesc> events;
    int n = 0;
    for (const std::string& line : ReadLines(path))
    {
        std::string where = path + ":" + std::to_string(++n);
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "name")
        {
            std::string name;
            in >> name;
            names.push_back(name);
        }
        else if (word == "event")
            AddEvent(events, in, where);
        else
            Fail(where, "unknown line \"" + word + "\"");
    }
    return SoundBankFile(names, events);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: sndpack <description> <output .sch|.sbk|.psf|.imu>\n");
        return 2;
    }
    std::string source = argv[1], output = argv[2];
    std::string extension = std::filesystem::path(output).extension().string();
    try
    {
        std::string bytes;
        if (extension == ".sch")
            bytes = BuildCache(source);
        else if (extension == ".sbk")
            bytes = BuildBank(source);
        else if (extension == ".psf")
        {
            Stream s = BuildStream(source);
            bytes = SoundStreamFile(s.rate, s.adpcm);
        }
        else if (extension == ".imu")
            bytes = BuildMusic(source).file;
        else
            Fail(output, "unknown output kind");
        std::ofstream out(output, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out)
            Fail(output, "cannot be written");
    }
    catch (const Failure& failure)
    {
        std::fprintf(stderr, "sndpack: %s\n", failure.text.c_str());
        return 1;
    }
    return 0;
}
