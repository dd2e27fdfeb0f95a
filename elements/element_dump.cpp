// Debugging dumps: an element's headers field by field, then its linkages, and raw bytes in
// hexadecimal. No report path calls them.
#include "elements/element_dump.h"

#include "elements/linkages.h"
#include "platform/local_time.h"
#include "platform/report_stream.h"

namespace {

// Reinterprets the 32-bit value as signed before widening, so 0xFFFFFFFF prints as -1 rather than
// 4294967295.
long asLong(uint32_t v) { return long(int32_t(v)); }

// Prints the limit in decimal and hexadecimal; a negative limit shows in hex as its 64-bit two's
// complement, so -1 prints as FFFFFFFFFFFFFFFF.
void dumpRange(std::FILE* stream, const char* name, int64_t v) {
    reportPrintf(stream, "\trange.%s=%lld (%llX)\n", name, static_cast<long long>(v), static_cast<long long>(v));
}

}  // namespace

// el holds the element's bytes and is read only for the linkage dump; dhdr is read only when the
// element is graphic.
void dumpElementHeader(std::FILE* stream, const ElementHeader& ehdr, const DisplayHeader& dhdr, ByteView el) {
    reportPrintf(stream, "\ttype=%ld (%s)\n", long(ehdr.type), elementTypeName(ehdr));
    reportPrintf(stream, "\tdeleted=%ld\n", long(ehdr.deleted()));
    reportPrintf(stream, "\tcomplex=%ld\n", long(ehdr.complex()));
    reportPrintf(stream, "\tisComplexHeader=%ld\n", long(ehdr.isComplexHeader()));
    reportPrintf(stream, "\tisGraphics=%ld\n", long(ehdr.isGraphics()));
    reportPrintf(stream, "\tlocked=%ld\n", long(ehdr.locked()));
    reportPrintf(stream, "\tnonModel=%ld\n", long(ehdr.nonModel()));
    reportPrintf(stream, "\tdeletedCmplxHdr=%ld\n", long(ehdr.deletedCmplxHdr()));
    reportPrintf(stream, "\tarchive=%ld\n", long(ehdr.archive()));
    reportPrintf(stream, "\telementSize=%ld\n", asLong(ehdr.elementSize));
    reportPrintf(stream, "\tattrOffset=%ld\n", asLong(ehdr.attrOffset));
    reportPrintf(stream, "\tlevel=%ld\n", asLong(ehdr.level));
    reportPrintf(stream, "\tuniqueID=%lld\n", static_cast<long long>(ehdr.uniqueID));
    reportPrintf(stream, "\tlastModified=%s\n", formatTimestamp(ehdr.lastModified));
    // Display-header fields mean something only for graphic elements, so for other elements dhdr
    // is skipped entirely.
    if (ehdr.isGraphics()) {
        reportPrintf(stream, "\n");
        // The 32-bit fields print twice, as a signed value and as eight hex digits, so bit
        // patterns stay readable when the signed value is negative.
        reportPrintf(stream, "\tgrphgrp=%ld (%08lX)\n", asLong(dhdr.grphgrp), static_cast<unsigned long>(dhdr.grphgrp));
        reportPrintf(stream, "\tpriority=%ld (%08lX)\n", long(dhdr.priority),
                     static_cast<unsigned long>(uint32_t(dhdr.priority)));
        reportPrintf(stream, "\tprops.s=%ld (%04X)\n", long(dhdr.propsS()), unsigned(dhdr.propsS()));
        reportPrintf(stream, "\tclass=%ld\n", long(dhdr.elementClass()));
        reportPrintf(stream, "\tinvisible=%ld\n", long(dhdr.invisible()));
        reportPrintf(stream, "\tnew=%ld\n", long(dhdr.isNew()));
        reportPrintf(stream, "\tmodified=%ld\n", long(dhdr.modified()));
        reportPrintf(stream, "\tis3d=%ld\n", long(dhdr.is3d()));
        reportPrintf(stream, "\trelative=%ld\n", long(dhdr.relative()));
        reportPrintf(stream, "\tplanar=%ld\n", long(dhdr.planar()));
        reportPrintf(stream, "\tsnappable=%ld\n", long(dhdr.snappable()));
        reportPrintf(stream, "\thole=%ld\n", long(dhdr.hole()));
        reportPrintf(stream, "\tstyle=%ld\n", long(dhdr.style));
        reportPrintf(stream, "\tweight=%ld\n", long(dhdr.weight));
        reportPrintf(stream, "\tcolor=%ld (0x%08lX)\n", long(dhdr.color), static_cast<unsigned long>(uint32_t(dhdr.color)));
        dumpRange(stream, "xlowlim", dhdr.range.xlowlim);
        dumpRange(stream, "xhighlim", dhdr.range.xhighlim);
        dumpRange(stream, "ylowlim", dhdr.range.ylowlim);
        dumpRange(stream, "yhighlim", dhdr.range.yhighlim);
        dumpRange(stream, "zlowlim", dhdr.range.zlowlim);
        dumpRange(stream, "zhighlim", dhdr.range.zhighlim);
    }
    // Flushes the header block before the linkage walk begins, which writes and flushes its own
    // lines.
    reportFlush(stream);
    // This is the same test linkageAreaWords applies; when attrOffset >= elementSize there is no
    // linkage area, so no walk is made.
    if (ehdr.attrOffset < ehdr.elementSize) {
        dumpLinkages(stream, el, ehdr);
        reportFlush(stream);
    }
}

// Writes sixteen bytes per line; count 0 or below prints nothing.
void dumpBytes(std::FILE* stream, const uint8_t* bytes, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        reportPrintf(stream, "%02X ", unsigned(bytes[i]));
        // Unlike dumpWords, a partial last line gets no newline: with count 20 a newline follows
        // byte 16, and the last four bytes end the output without one.
        if ((i + 1) % 16 == 0) reportPrintf(stream, "\n");
    }
}
