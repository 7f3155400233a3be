#include "platform/video/PictureConvert.h"

#include <immintrin.h>

#include <algorithm>

namespace
{

// Fixed-point weights: luma in units of 2^-14, chroma of 2^-13, so that
// (Y - 16) << 7 and (C - 128) << 8 times them, rounded and shifted by 15 as
// the vector unit's rounding multiply does, come out in units of 2^-6.
constexpr int16_t kLuma = 19071;      // 1.164
constexpr int16_t kBlueFromU = 16531; // 2.018
constexpr int16_t kGreenFromU = 3203; // 0.391
constexpr int16_t kGreenFromV = 6660; // 0.813
constexpr int16_t kRedFromV = 13074;  // 1.596
// Half a unit, added to the luma term once for the rounding of every channel.
constexpr int16_t kHalf = 32;

int16_t RoundingMultiply(int32_t a, int32_t b)
{
    return int16_t((a * b + 0x4000) >> 15);
}

int16_t Saturate(int32_t v)
{
    return int16_t(std::clamp(v, -32768, 32767));
}

// A sum in units of 2^-6 that already holds the half unit for rounding.
uint8_t ToByte(int16_t v)
{
    return uint8_t(std::clamp(v >> 6, 0, 255));
}

void ConvertPixel(uint8_t y, uint8_t u, uint8_t v, uint8_t* out)
{
    const int16_t luma = int16_t(RoundingMultiply((int32_t(y) - 16) * 128, kLuma) + kHalf);
    const int32_t cu = (int32_t(u) - 128) * 256;
    const int32_t cv = (int32_t(v) - 128) * 256;
    const int16_t green = int16_t(RoundingMultiply(cu, kGreenFromU) + RoundingMultiply(cv, kGreenFromV));
    out[0] = ToByte(Saturate(luma + RoundingMultiply(cu, kBlueFromU)));
    out[1] = ToByte(Saturate(luma - green));
    out[2] = ToByte(Saturate(luma + RoundingMultiply(cv, kRedFromV)));
    out[3] = 255;
}

// Pixels [from, width) of one row.
void ConvertRowByPixel(const PlanarPicture& p, uint32_t row, uint32_t from, uint8_t* out)
{
    const uint8_t* y = p.planes[0] + int64_t(row) * p.pitches[0];
    const uint8_t* u = p.planes[1] + int64_t(row / 2) * p.pitches[1];
    const uint8_t* v = p.planes[2] + int64_t(row / 2) * p.pitches[2];
    for (uint32_t x = from; x < p.width; ++x)
        ConvertPixel(y[x], u[x / 2], v[x / 2], out + size_t(x) * 4);
}

// 64 pixels at a time on 512-bit registers. Unpacking works lane by lane
// (128 bits), so the luma's four-pixel groups are first placed where the
// unpacks leave each of the four stores' pixels in order: lane i of the
// loaded luma takes pixels 4i, 16 + 4i, 32 + 4i and 48 + 4i (four each), and
// the chroma is spread to the same places.
#define Q2_AVX512 __attribute__((target("avx512f,avx512bw")))

Q2_AVX512 inline __m512i WeighLuma512(__m512i y16)
{
    const __m512i y7 = _mm512_slli_epi16(_mm512_sub_epi16(y16, _mm512_set1_epi16(16)), 7);
    return _mm512_add_epi16(_mm512_mulhrs_epi16(y7, _mm512_set1_epi16(kLuma)), _mm512_set1_epi16(kHalf));
}

Q2_AVX512 inline __m512i ToBytes512(__m512i lo, __m512i hi)
{
    return _mm512_packus_epi16(_mm512_srai_epi16(lo, 6), _mm512_srai_epi16(hi, 6));
}

// The pixel of word k (0 to 7) of lane i of the low (or high) half of the
// unpacked luma, as the luma's groups are placed.
constexpr int16_t PlacedPixel(int32_t lane, int32_t k, int32_t high)
{
    return int16_t(32 * high + (k < 4 ? 4 * lane + k : 16 + 4 * lane + (k - 4)));
}

// Each word's chroma: the placed pixel halved, for the low and high halves.
struct ChromaPlaces
{
    alignas(64) int16_t index[2][32];
};
constexpr ChromaPlaces MakeChromaPlaces()
{
    ChromaPlaces places{};
    for (int32_t high = 0; high < 2; ++high)
        for (int32_t w = 0; w < 32; ++w)
            places.index[high][w] = int16_t(PlacedPixel(w / 8, w % 8, high) / 2);
    return places;
}
constexpr ChromaPlaces kChromaPlaces = MakeChromaPlaces();

template <int32_t High> Q2_AVX512 inline __m512i SpreadChroma512(__m512i chroma)
{
    return _mm512_maskz_permutexvar_epi16(__mmask32(0xFFFFFFFFu),
                                          _mm512_load_si512(kChromaPlaces.index[High]), chroma);
}

Q2_AVX512 inline void Store64(const uint8_t* luma, __m512i blueLo, __m512i blueHi, __m512i greenLo,
                              __m512i greenHi, __m512i redLo, __m512i redHi, uint8_t* out)
{
    const __m512i zero = _mm512_setzero_si512();
    // Lane i takes the luma's dwords i, 4 + i, 8 + i and 12 + i.
    const __m512i place = _mm512_set_epi32(15, 11, 7, 3, 14, 10, 6, 2, 13, 9, 5, 1, 12, 8, 4, 0);
    const __m512i y8 = _mm512_maskz_permutexvar_epi32(__mmask16(0xFFFF), place, _mm512_loadu_si512(luma));
    const __m512i yLo = WeighLuma512(_mm512_unpacklo_epi8(y8, zero));
    const __m512i yHi = WeighLuma512(_mm512_unpackhi_epi8(y8, zero));
    const __m512i b = ToBytes512(_mm512_adds_epi16(yLo, blueLo), _mm512_adds_epi16(yHi, blueHi));
    const __m512i g = ToBytes512(_mm512_subs_epi16(yLo, greenLo), _mm512_subs_epi16(yHi, greenHi));
    const __m512i r = ToBytes512(_mm512_adds_epi16(yLo, redLo), _mm512_adds_epi16(yHi, redHi));
    const __m512i a = _mm512_set1_epi8(char(0xFF));
    const __m512i bgLo = _mm512_unpacklo_epi8(b, g), bgHi = _mm512_unpackhi_epi8(b, g);
    const __m512i raLo = _mm512_unpacklo_epi8(r, a), raHi = _mm512_unpackhi_epi8(r, a);
    // Lane i of the four stores holds pixels 4i to 4i + 3 of their sixteen.
    _mm512_storeu_si512(out, _mm512_unpacklo_epi16(bgLo, raLo));
    _mm512_storeu_si512(out + 64, _mm512_unpackhi_epi16(bgLo, raLo));
    _mm512_storeu_si512(out + 128, _mm512_unpacklo_epi16(bgHi, raHi));
    _mm512_storeu_si512(out + 192, _mm512_unpackhi_epi16(bgHi, raHi));
}

Q2_AVX512 inline __m512i LoadChroma512(const uint8_t* bytes)
{
    const __m512i c = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes)));
    return _mm512_slli_epi16(_mm512_sub_epi16(c, _mm512_set1_epi16(128)), 8);
}

Q2_AVX512 uint32_t ConvertBlocks512(const PlanarPicture& p, uint32_t row, uint32_t rows, uint8_t* out,
                                    uint32_t pitch)
{
    const uint8_t* u = p.planes[1] + int64_t(row / 2) * p.pitches[1];
    const uint8_t* v = p.planes[2] + int64_t(row / 2) * p.pitches[2];
    uint32_t x = 0;
    for (; x + 64 <= p.width; x += 64)
    {
        const __m512i cu = LoadChroma512(u + x / 2);
        const __m512i cv = LoadChroma512(v + x / 2);
        const __m512i blue = _mm512_mulhrs_epi16(cu, _mm512_set1_epi16(kBlueFromU));
        const __m512i green = _mm512_add_epi16(_mm512_mulhrs_epi16(cu, _mm512_set1_epi16(kGreenFromU)),
                                               _mm512_mulhrs_epi16(cv, _mm512_set1_epi16(kGreenFromV)));
        const __m512i red = _mm512_mulhrs_epi16(cv, _mm512_set1_epi16(kRedFromV));
        const __m512i blueLo = SpreadChroma512<0>(blue), blueHi = SpreadChroma512<1>(blue);
        const __m512i greenLo = SpreadChroma512<0>(green), greenHi = SpreadChroma512<1>(green);
        const __m512i redLo = SpreadChroma512<0>(red), redHi = SpreadChroma512<1>(red);
        for (uint32_t k = 0; k < rows; ++k)
            Store64(p.planes[0] + int64_t(row + k) * p.pitches[0] + x, blueLo, blueHi, greenLo, greenHi,
                    redLo, redHi, out + size_t(k) * pitch + size_t(x) * 4);
    }
    return x;
}

#undef Q2_AVX512

} // namespace

int32_t ConvertYuv420ToBgra(const PlanarPicture& picture, uint8_t* out, uint32_t pitch)
{
    if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw"))
        return 0;
    for (uint32_t row = 0; row < picture.height; row += 2)
    {
        const uint32_t rows = std::min(2u, picture.height - row);
        uint8_t* at = out + size_t(row) * pitch;
        const uint32_t x = ConvertBlocks512(picture, row, rows, at, pitch);
        for (uint32_t k = 0; k < rows; ++k)
            ConvertRowByPixel(picture, row + k, x, at + size_t(k) * pitch);
    }
    return 1;
}

void ConvertYuv420ToBgraByPixel(const PlanarPicture& picture, uint8_t* out, uint32_t pitch)
{
    for (uint32_t row = 0; row < picture.height; ++row)
        ConvertRowByPixel(picture, row, 0, out + size_t(row) * pitch);
}
