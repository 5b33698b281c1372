// The XMP packet reader and rewrite on any bytes. Besides staying safe, the reader
// must account for every byte it reads, agree with expat on every document expat
// accepts, and a rewritten packet must read cleanly and have nothing left to remove.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "privacy/expat_oracle.h"
#include "privacy/xml_reader.h"
#include "privacy/xmp_gps.h"

namespace {

using namespace fenk::privacy;

void check_reader_covers_every_byte(std::string_view packet)
{
    XmlReader reader(packet);
    std::string joined;
    while (true) {
        auto const event = reader.next();
        if (!event)
            return;
        if (event->kind == XmlEventKind::End)
            break;
        joined += event->raw;
    }
    std::string_view expected = packet;
    if (expected.starts_with("\xEF\xBB\xBF"))
        expected.remove_prefix(3);
    if (joined != expected)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const packet(reinterpret_cast<char const*>(data), size);
    check_reader_covers_every_byte(packet);

    auto const disagreement = testing::disagreement_with_expat(packet);
    if (!disagreement.empty()) {
        std::fprintf(stderr, "%s\n", disagreement.c_str());
        std::abort();
    }

    ReasonSlot reasons;
    auto const rewritten = rewrite_xmp_packet(packet, reasons);
    if (!rewritten || !*rewritten)
        return 0;
    if ((*rewritten)->size() > packet.size())
        std::abort();
    ReasonSlot again_reasons;
    auto const again = rewrite_xmp_packet(**rewritten, again_reasons);
    if (!again || *again) {
        std::fprintf(
            stderr, "the rewritten packet %s\n", again ? "still had GPS data" : again.error().message().c_str());
        std::abort();
    }
    return 0;
}
