// Privacy Guard cleans every JPEG of a copy in memory before it is written: the
// cleaning must cost little next to reading and writing the photo. Photos here are
// made in memory (EXIF with a GPS directory and a thumbnail, an XMP packet with GPS
// and the usual padding, then megabytes of entropy-coded data), so the figures
// measure the cleaner alone.

#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "privacy/jpeg_gps.h"
#include "privacy/refusal_reasons.h"
#include "privacy/xmp_gps.h"

namespace {

std::string segment(int code, std::string const& payload)
{
    std::size_t const length = payload.size() + 2;
    return std::string { '\xFF', static_cast<char>(code), static_cast<char>(length >> 8),
        static_cast<char>(length & 0xFF) }
    + payload;
}

void put16(std::string& s, std::size_t at, unsigned v)
{
    s[at] = static_cast<char>(v >> 8);
    s[at + 1] = static_cast<char>(v & 0xFF);
}

void put32(std::string& s, std::size_t at, unsigned v)
{
    put16(s, at, v >> 16);
    put16(s, at + 2, v & 0xFFFF);
}

// Big-endian TIFF data: IFD0 (Make, Exif pointer, GPS pointer) -> IFD1 (thumbnail),
// an Exif directory with a few values, a GPS directory with rationals.
std::string exif_block(bool with_gps)
{
    std::string t(4096, '\0');
    t.replace(0, 8, std::string("MM\0\x2A\0\0\0\x08", 8));
    auto entry = [&](std::size_t dir, unsigned index, unsigned tag, unsigned type, unsigned count, unsigned field) {
        std::size_t const at = dir + 2 + 12 * index;
        put16(t, at, tag);
        put16(t, at + 2, type);
        put32(t, at + 4, count);
        put32(t, at + 8, field);
    };
    unsigned const ifd0_count = with_gps ? 3 : 2;
    put16(t, 8, ifd0_count);
    entry(8, 0, 0x010F, 2, 4, 0x46656E6B);
    entry(8, 1, 0x8769, 4, 1, 200);
    if (with_gps)
        entry(8, 2, 0x8825, 4, 1, 600);
    put32(t, 8 + 2 + 12 * ifd0_count, 1000); // IFD1
    put16(t, 200, 20);
    for (unsigned i = 0; i < 20; ++i)
        entry(200, i, 0x9000 + i, 5, 1, 400 + 8 * i);
    if (with_gps) {
        put16(t, 600, 8);
        for (unsigned i = 0; i < 8; ++i)
            entry(600, i, i, 5, 3, 720 + 24 * i);
    }
    put16(t, 1000, 2);
    entry(1000, 0, 0x0201, 4, 1, 1100);
    entry(1000, 1, 0x0202, 4, 1, 2900);
    return "Exif" + std::string(2, '\0') + t;
}

std::string xmp_packet(bool with_gps)
{
    std::string packet = "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
                         "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
                         "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
                         " <rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'"
                         " xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:exif='http://ns.adobe.com/exif/1.0/'"
                         " xmp:Rating='4' xmp:CreateDate='2024-05-06T07:08:09'>\n"
                         "  <dc:subject><rdf:Bag><rdf:li>harbour</rdf:li><rdf:li>dawn</rdf:li></rdf:Bag></dc:subject>\n"
                         "  <exif:ExposureTime>1/125</exif:ExposureTime>\n";
    if (with_gps)
        packet += "  <exif:GPSLatitude>48,51.396N</exif:GPSLatitude>\n  "
                  "<exif:GPSLongitude>2,21.132E</exif:GPSLongitude>\n";
    packet += " </rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n";
    for (int i = 0; i < 24; ++i)
        packet += std::string(100, ' ') + "\n";
    return packet + "<?xpacket end='w'?>";
}

// A photo of about `megabytes` MB: metadata, tables, one scan of random
// entropy-coded data with stuffed 0xFF bytes and a restart marker every 4 KiB.
std::string photo(bool with_gps, std::size_t megabytes)
{
    std::string out = "\xFF\xD8";
    out += segment(0xE0, std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
    out += segment(0xE1, exif_block(with_gps));
    out += segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) + xmp_packet(with_gps));
    out += segment(0xDB, std::string(65, '\x01'));
    out += segment(0xC0, std::string("\x08\x0F\xA0\x0B\xB8\x01\x01\x11\x00", 9));
    out += segment(0xC4, std::string(18, '\x01'));
    out += segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
    std::mt19937 random(42);
    std::size_t const size = megabytes * 1'000'000;
    out.reserve(out.size() + size + size / 128 + 16);
    for (std::size_t i = 0; i < size; ++i) {
        auto const byte = static_cast<char>(random() & 0xFF);
        out += byte;
        if (byte == '\xFF')
            out += '\0';
        if (i % 4096 == 4095)
            out += std::string { '\xFF', static_cast<char>(0xD0 + (i / 4096) % 8) };
    }
    return out + "\xFF\xD9";
}

void clean_photo(benchmark::State& state, bool with_gps)
{
    std::string const input = photo(with_gps, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto result = fenk::privacy::strip_gps_from_jpeg(input);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    state.counters["photos/s"]
        = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void clean_photo_with_gps(benchmark::State& state) { clean_photo(state, true); }
BENCHMARK(clean_photo_with_gps)->Arg(1)->Arg(4)->Arg(12);

void clean_photo_without_gps(benchmark::State& state) { clean_photo(state, false); }
BENCHMARK(clean_photo_without_gps)->Arg(4);

void rewrite_xmp(benchmark::State& state)
{
    std::string const packet = xmp_packet(true);
    for (auto _ : state) {
        fenk::privacy::ReasonSlot reasons;
        auto result = fenk::privacy::rewrite_xmp_packet(packet, reasons);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * packet.size()));
}
BENCHMARK(rewrite_xmp);

} // namespace
