// The model header reader: the record, the dump file and its lines, the two data stops, and
// headers whose caches or linkages end early.
#include "model/model_header.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "platform/work_dir.h"
#include "tests/support/model_fixture.h"

namespace {

// Splits dump text on CRLF pairs only, so a bare LF stays inside its line. A final CRLF yields no
// empty last entry because the loop ends once start reaches the size: "a\r\nb\r\n" gives
// {"a","b"}, and an empty file gives no lines, which the short-cache cases count as 0.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

// Work files are reset before and after each test, so dumpFileNames holds only the names one test
// produced. The UTC0 zone makes the lastModified dump line independent of the host's zone.
class ModelHeader : public ::testing::Test {
protected:
    void SetUp() override { resetWorkFiles(); }
    void TearDown() override { resetWorkFiles(); }
    fx::ScratchDirectory dir;
    fx::ScopedTimeZone zone{"UTC0"};
};

}  // namespace

// The expected dump has 66 lines: three rows of four integers, six ratio lines, four derived unit
// lines, the origin, the time stamp, ten y values each written twice (hex, then decimal) and 31 z
// values.
TEST_F(ModelHeader, WritesTheDumpAndFillsTheRecord) {
    fx::Bytes e = fx::modelHeaderElement();
    // 0x00010000 prints as 65536 in the first dump field, while the record keeps only the high 16
    // bits, giving modelType 1.
    fx::put32(e, 32, 0x00010000);  // model type 1 in the high half
    // The word prints as -5, so the dump treats this field as signed.
    fx::put32(e, 36, uint32_t(-5));
    fx::put32(e, 76, 7);
    // With the other ratios left at 1, the dump shows subPerMaster=10/1=10 and
    // uorsPerSub=10000/10=1000.
    fx::putF64(e, 96, 10.0);  // suNumerator: the unit example of 10000 uors a master, 10 subs
    fx::putF64(e, 112, 1.5);
    fx::putF64(e, 120, -2.25);
    fx::putF64(e, 136, 1234567890123.0);
    // These six values become y[00] to y[05]. Negatives appear in hex as 64-bit two's complement,
    // so -1 becomes FFFFFFFFFFFFFFFF and -3000 becomes FFFFFFFFFFFFF448.
    fx::setHeaderRange(e, -1, 255, 0, 1000, 2000, -3000);
    // y values are 8-byte slots from byte 144, so this is y[09]. INT64_MIN checks that the decimal
    // line prints the one value with no positive counterpart.
    fx::put64(e, 144 + 8 * 9, uint64_t(INT64_MIN));
    // z values are 8-byte doubles from byte 248; the one at 248 + 8 * 30 is the last, z[30].
    fx::putF64(e, 248, 0.5);
    fx::putF64(e, 248 + 8 * 30, -1.0);

    ModelSlot slot = fx::modelSlot(7, fx::modelHeaderStream(e));
    ModelRecord r;
    // A stale name shows whether reading starts by clearing the record.
    r.name = "left over";
    // The model number given here also names the dump file, modelelm.7.
    ASSERT_EQ(readModelHeader(slot, 7, r), STOP_NONE);

    const std::string expected =
        "65536, -5, 0, 0\r\n"
        "0, 0, 0, 0\r\n"
        "0, 0, 0, 7\r\n"
        "muNumerator=1.000000\r\n"
        "muDenominator=1.000000\r\n"
        "suNumerator=10.000000\r\n"
        "suDenominator=1.000000\r\n"
        "stNumerator=1.000000\r\n"
        "stDenominator=1.000000\r\n"
        "uorsPerMaster=10000.000000\r\n"
        "uorsPerStorage=10000.000000\r\n"
        "uorsPerSub=1000.000000\r\n"
        "subPerMaster=10.000000\r\n"
        "globalOrigin=(1.500000, -2.250000, 0.000000)\r\n"
        "lastModified=Friday, 13-Feb-2009, 23:31:30:123\r\n"
        "y[00]=FFFFFFFFFFFFFFFF\r\n"
        "y[00]=-1\r\n"
        "y[01]=FF\r\n"
        "y[01]=255\r\n"
        "y[02]=0\r\n"
        "y[02]=0\r\n"
        "y[03]=3E8\r\n"
        "y[03]=1000\r\n"
        "y[04]=7D0\r\n"
        "y[04]=2000\r\n"
        "y[05]=FFFFFFFFFFFFF448\r\n"
        "y[05]=-3000\r\n"
        "y[06]=0\r\n"
        "y[06]=0\r\n"
        "y[07]=0\r\n"
        "y[07]=0\r\n"
        "y[08]=0\r\n"
        "y[08]=0\r\n"
        "y[09]=8000000000000000\r\n"
        "y[09]=-9223372036854775808\r\n"
        "z[00]=0.500000\r\n"
        "z[01]=0.000000\r\n"
        "z[02]=0.000000\r\n"
        "z[03]=0.000000\r\n"
        "z[04]=0.000000\r\n"
        "z[05]=0.000000\r\n"
        "z[06]=0.000000\r\n"
        "z[07]=0.000000\r\n"
        "z[08]=0.000000\r\n"
        "z[09]=0.000000\r\n"
        "z[10]=0.000000\r\n"
        "z[11]=0.000000\r\n"
        "z[12]=0.000000\r\n"
        "z[13]=0.000000\r\n"
        "z[14]=0.000000\r\n"
        "z[15]=0.000000\r\n"
        "z[16]=0.000000\r\n"
        "z[17]=0.000000\r\n"
        "z[18]=0.000000\r\n"
        "z[19]=0.000000\r\n"
        "z[20]=0.000000\r\n"
        "z[21]=0.000000\r\n"
        "z[22]=0.000000\r\n"
        "z[23]=0.000000\r\n"
        "z[24]=0.000000\r\n"
        "z[25]=0.000000\r\n"
        "z[26]=0.000000\r\n"
        "z[27]=0.000000\r\n"
        "z[28]=0.000000\r\n"
        "z[29]=0.000000\r\n"
        "z[30]=-1.000000\r\n";
    // The whole file is compared byte for byte, so any change in a format or in the CRLF line
    // endings shows up here.
    EXPECT_EQ(fx::readFile("modelelm.7"), expected);
    EXPECT_EQ(workFiles.dumpFileNames, std::vector<std::string>{"modelelm.7"});

    EXPECT_EQ(r.modelNumber, 7);
    EXPECT_EQ(r.modelType, 1);
    EXPECT_EQ(r.name, "");  // the record is cleared first; the header has no linkages
    EXPECT_EQ(r.uorsPerMaster, 10000.0);
    EXPECT_EQ(r.uorsPerSub, 1000.0);
    EXPECT_EQ(r.subPerMaster, 10.0);
    EXPECT_EQ(r.uorsPerStorage, 10000.0);
    EXPECT_EQ(r.suNumerator, 10.0);
    EXPECT_EQ(r.globalOrigin[1], -2.25);
    EXPECT_EQ(r.lastModified, 1234567890123.0);
    EXPECT_EQ(r.headerRange.xlowlim, -1);
    EXPECT_EQ(r.headerRange.ylowlim, 255);
    EXPECT_EQ(r.headerRange.xhighlim, 1000);
    EXPECT_EQ(r.headerRange.yhighlim, 2000);
    EXPECT_EQ(r.headerRange.zhighlim, -3000);
}

// Element types up to 4000 are accepted. Above that, the reader still writes the full 66-line
// dump, then appends an exit line and returns the stop. The first line reads 196608 because the
// model type 3 lands in the high half of the word: 3 × 65536.
TEST_F(ModelHeader, TypeAbove4000StopsAfterTheWholeDump) {
    const struct {
        uint16_t type;
        DataStop stop;
        size_t lineCount;
    } cases[] = {{4000, STOP_NONE, 66}, {4001, STOP_MODEL_HEADER_TYPE, 67}, {0xFFFF, STOP_MODEL_HEADER_TYPE, 67}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        fx::Bytes e = fx::modelHeaderElement(c.type);
        fx::setModelType(e, 3);
        ModelSlot slot = fx::modelSlot(2, fx::modelHeaderStream(e));
        ModelRecord r;
        EXPECT_EQ(readModelHeader(slot, 2, r), c.stop);
        std::vector<std::string> dump = lines(fx::readFile("modelelm.2"));
        ASSERT_EQ(dump.size(), c.lineCount);
        EXPECT_EQ(dump[0], "196608, 0, 0, 0");
        EXPECT_EQ(dump[65], "z[30]=0.000000");
        if (c.stop == STOP_NONE) {
            // The record's type is checked only when no stop was returned.
            EXPECT_EQ(r.modelType, 3);
        } else {
            EXPECT_EQ(dump[66], "UNRECOGNIZED ELEMENT, EXIT");
        }
    }
}

// The element starts at stream byte 4100, since its byte 495 is the first one cut off at 4595. So
// 4132 bytes hold just its first 32 bytes. Fewer than that stop with an empty dump file. Exactly
// 4132 give all 66 lines, with every later field read as zero. 4595 bytes leave z[30] one byte
// short, so it reads 0 instead of -1, while z[29] and the unit fields are intact.
TEST_F(ModelHeader, ShortCachesStopOrReadZeroForMissingBytes) {
    fx::Bytes e = fx::modelHeaderElement();
    fx::putF64(e, 248 + 8 * 29, 2.5);   // z[29] ends at element byte 487
    fx::putF64(e, 248 + 8 * 30, -1.0);  // z[30]: its last byte is the first one cut off
    const fx::Bytes stream = fx::modelHeaderStream(e);
    const struct {
        size_t size;
        DataStop stop;
        size_t lineCount;
    } cases[] = {{0, STOP_SHORT_MODEL_HEADER, 0},
                 {4100, STOP_SHORT_MODEL_HEADER, 0},
                 {4131, STOP_SHORT_MODEL_HEADER, 0},
                 {4132, STOP_NONE, 66},
                 {4595, STOP_NONE, 66}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Cleared per case, so each case's list can hold only modelelm.0.
        resetWorkFiles();
        // The bytes live in a buffer of exactly the cache's size, so a read past it is caught
        // by the sanitizer builds.
        ModelSlot slot = fx::modelSlot(0, fx::Bytes(stream.begin(), stream.begin() + long(c.size)));
        ModelRecord r;
        EXPECT_EQ(readModelHeader(slot, 0, r), c.stop);
        // A short cache still creates and lists modelelm.0, though no line is written to it.
        ASSERT_TRUE(std::filesystem::exists("modelelm.0"));
        EXPECT_EQ(workFiles.dumpFileNames, std::vector<std::string>{"modelelm.0"});
        std::vector<std::string> dump = lines(fx::readFile("modelelm.0"));
        ASSERT_EQ(dump.size(), c.lineCount);
        if (c.size == 4132) {
            EXPECT_EQ(dump[3], "muNumerator=0.000000");
            EXPECT_EQ(dump[14], "lastModified=Thursday, 01-Jan-1970, 00:00:00:00");
        }
        if (c.size == 4595) {
            EXPECT_EQ(dump[64], "z[29]=2.500000");
            EXPECT_EQ(dump[65], "z[30]=0.000000");
            EXPECT_EQ(r.uorsPerMaster, 10000.0);
        }
    }
}

// A symbolic link already sits at the dump's name. The reader neither writes through it (target
// never appears) nor lists a dump. It still fills the record and returns its usual stop: STOP_NONE
// here and STOP_MODEL_HEADER_TYPE for type 4001.
TEST_F(ModelHeader, DumpThatCannotBeCreatedLeavesTheRecordAndTheStop) {
    ASSERT_EQ(symlink("target", "modelelm.3"), 0);
    fx::Bytes e = fx::modelHeaderElement();
    ModelSlot slot = fx::modelSlot(3, fx::modelHeaderStream(e));
    ModelRecord r;
    EXPECT_EQ(readModelHeader(slot, 3, r), STOP_NONE);
    EXPECT_EQ(r.uorsPerMaster, 10000.0);
    EXPECT_FALSE(std::filesystem::exists("target"));
    EXPECT_TRUE(workFiles.dumpFileNames.empty());

    fx::setType(e, 4001);
    slot = fx::modelSlot(3, fx::modelHeaderStream(e));
    EXPECT_EQ(readModelHeader(slot, 3, r), STOP_MODEL_HEADER_TYPE);
    EXPECT_FALSE(std::filesystem::exists("target"));
}

// Both a full read and a type stop must remove the partial dump and leave it unlisted. The record
// and the stop come out as if the dump had been written.
TEST_F(ModelHeader, DumpThatCannotBeWrittenWholeIsRemoved) {
    // A file-size limit below the dump's 66 lines: its writes fail as on a full disk.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored so that passing the cap makes the write fail instead of ending the test
    // process.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    lim.rlim_cur = 600;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);

    fx::Bytes e = fx::modelHeaderElement();
    ModelSlot slot = fx::modelSlot(3, fx::modelHeaderStream(e));
    ModelRecord r;
    // Results are kept in locals and checked only after the limit is restored, so the 600-byte cap
    // covers the two reads alone.
    const DataStop whole = readModelHeader(slot, 3, r);
    const bool dumpAfterWhole = std::filesystem::exists("modelelm.3");
    const std::vector<std::string> listed = workFiles.dumpFileNames;
    fx::setType(e, 4001);
    slot = fx::modelSlot(3, fx::modelHeaderStream(e));
    ModelRecord stopped;
    const DataStop stop = readModelHeader(slot, 3, stopped);
    const bool dumpAfterStop = std::filesystem::exists("modelelm.3");

    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(whole, STOP_NONE);
    EXPECT_EQ(r.uorsPerMaster, 10000.0);
    EXPECT_FALSE(dumpAfterWhole) << "a partial dump is left";
    EXPECT_TRUE(listed.empty());
    EXPECT_EQ(stop, STOP_MODEL_HEADER_TYPE);
    EXPECT_FALSE(dumpAfterStop) << "a partial dump is left";
    EXPECT_TRUE(workFiles.dumpFileNames.empty());
}

// A zero master numerator and a zero sub denominator give uorsPerMaster and subPerMaster as inf,
// printed "inf", while uorsPerSub prints 0. The NaN time stamp prints as invalid, and the record
// keeps the inf value.
TEST_F(ModelHeader, NonFiniteValuesInTheDump) {
    fx::Bytes e = fx::modelHeaderElement();
    fx::setMasterUnits(e, 0.0, 1.0);
    fx::putF64(e, 104, 0.0);  // suDenominator
    fx::putF64(e, 136, std::numeric_limits<double>::quiet_NaN());
    ModelSlot slot = fx::modelSlot(1, fx::modelHeaderStream(e));
    ModelRecord r;
    ASSERT_EQ(readModelHeader(slot, 1, r), STOP_NONE);
    std::vector<std::string> dump = lines(fx::readFile("modelelm.1"));
    ASSERT_EQ(dump.size(), 66u);
    EXPECT_EQ(dump[9], "uorsPerMaster=inf");
    EXPECT_EQ(dump[11], "uorsPerSub=0.000000");
    EXPECT_EQ(dump[12], "subPerMaster=inf");
    EXPECT_EQ(dump[14], "lastModified=invalid time stamp");
    EXPECT_TRUE(std::isinf(r.uorsPerMaster));
}

// The name text is cut to 511 bytes and the sub-unit label to 31. The description keeps its 0xE9
// byte and embedded newline unchanged, and fields with no linkage stay empty.
TEST_F(ModelHeader, TextsFromStringLinkagesCutToTheirFields) {
    const std::string longName(600, 'N');
    const std::string longLabel(40, 'L');
    std::string odd = "caf\xE9\nx";
    fx::Bytes e = fx::modelHeaderElement();
    fx::appendLinkages(e, {fx::stringLinkage(1, longName), fx::stringLinkage(2, odd),
                           fx::stringLinkage(20, longLabel)});
    ModelSlot slot = fx::modelSlot(0, fx::modelHeaderStream(e));
    ModelRecord r;
    ASSERT_EQ(readModelHeader(slot, 0, r), STOP_NONE);
    EXPECT_EQ(r.name, std::string(511, 'N'));
    EXPECT_EQ(r.description, odd);
    EXPECT_EQ(r.masterUnitLabel, "");  // no linkage 19
    EXPECT_EQ(r.subUnitLabel, std::string(31, 'L'));
}

TEST_F(ModelHeader, LinkagesAreBoundedByTheCache) {
    // The stored size reaches far past the cache: the linkages that the cache holds are read,
    // and nothing beyond it.
    fx::Bytes e = fx::modelHeaderElement();
    fx::appendLinkages(e, {fx::stringLinkage(1, "Design"), fx::stringLinkage(2, "cut off here")});
    // The stored element size claims almost 2 GiB, so only the cache's real end can bound the
    // linkage walk.
    fx::setElementSize(e, 0x7FFFFFFF);
    fx::Bytes stream = fx::modelHeaderStream(e);
    stream.resize(stream.size() - 4);  // the description's text loses its end and its NUL
    ModelSlot slot = fx::modelSlot(0, stream);
    ModelRecord r;
    ASSERT_EQ(readModelHeader(slot, 0, r), STOP_NONE);
    EXPECT_EQ(r.name, "Design");
    // Any prefix of the cut description, even an empty one, is accepted, as long as no byte past
    // the cache is read into it.
    EXPECT_LE(r.description.size(), std::string("cut off here").size());
}
