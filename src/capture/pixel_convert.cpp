// Four pixels make three output words; on x86 with SSSE3 one byte shuffle does sixteen.
#include "capture/pixel_convert.h"

#include <bit>
#include <cstring>

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define GRAB_PIXELS_SSSE3 1
#include <tmmintrin.h>
#endif

namespace capture {

namespace {

// Works a byte at a time with shifts, so the result does not depend on the processor's byte order
// and any count will do, 0 included. Pixel 0x00112233 becomes the bytes 33 22 11.
void tail(const std::uint32_t* in, std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t p = in[i];
        out[3 * i] = static_cast<std::uint8_t>(p);
        out[3 * i + 1] = static_cast<std::uint8_t>(p >> 8);
        out[3 * i + 2] = static_cast<std::uint8_t>(p >> 16);
    }
}

}  // namespace

void pixelsToBgrPortable(const std::uint32_t* in, std::uint8_t* out, std::size_t count) {
    // The packed words below come out as B, G, R only where the low byte is stored first;
    // elsewhere the whole run goes byte by byte.
    if constexpr (std::endian::native != std::endian::little) {
        tail(in, out, count);
        return;
    }
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4, out += 12) {
        const std::uint32_t a = in[i], b = in[i + 1], c = in[i + 2], d = in[i + 3];
        // Each shift or mask drops the unused fourth byte. With a = 0x00112233 and b = 0x00445566
        // the first word is 0x66112233, stored as 33 22 11 66: all of a, then the blue of b.
        const std::uint32_t words[3] = {(a & 0xFFFFFFu) | (b << 24),
                                        ((b >> 8) & 0xFFFFu) | (c << 16),
                                        ((c >> 16) & 0xFFu) | (d << 8)};
        // Copied rather than stored through a word pointer, since out may have any alignment.
        std::memcpy(out, words, sizeof words);
    }
    // out has already moved past the groups of four, while in has not, so only in takes the
    // offset. At most three pixels remain.
    tail(in + i, out, count - i);
}

namespace {

#ifdef GRAB_PIXELS_SSSE3
// The attribute permits SSSE3 in this function alone, so it may run only after the processor check
// in chooseConverter.
__attribute__((target("ssse3"))) void ssse3(const std::uint32_t* in, std::uint8_t* out,
                                            std::size_t count) {
    // An index of -1 yields a zero byte, leaving twelve packed bytes and four zeros, which lets
    // neighbours be merged with a plain OR.
    const __m128i pick = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16, out += 48) {
        const auto* from = reinterpret_cast<const __m128i*>(in + i);
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(from), pick);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(from + 1), pick);
        const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(from + 2), pick);
        const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(from + 3), pick);
        auto* to = reinterpret_cast<__m128i*>(out);
        // The 48 bytes are split as 12 of a with 4 of b, 8 of b with 8 of c, then 4 of c with 12
        // of d.
        _mm_storeu_si128(to, _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_storeu_si128(to + 1, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        _mm_storeu_si128(to + 2, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
    }
    pixelsToBgrPortable(in + i, out, count - i);
}
#endif

using Converter = void (*)(const std::uint32_t*, std::uint8_t*, std::size_t);

Converter chooseConverter() {
#ifdef GRAB_PIXELS_SSSE3
    if (__builtin_cpu_supports("ssse3")) return ssse3;
#endif
    return pixelsToBgrPortable;
}

}  // namespace

void pixelsToBgr(const std::uint32_t* in, std::uint8_t* out, std::size_t count) {
    // The processor is asked once, on the first call; initialisation of a local static is
    // thread-safe, so concurrent first calls are fine.
    static const Converter convert = chooseConverter();
    convert(in, out, count);
}

}  // namespace capture
