// Whole runs of the built program on the real design files of ../shared/samples (files this
// project did not write), skipped when that folder is absent: each run ends as expected, leaves
// a CR LF report with the element totals an independent reading of these files gives, and
// leaves nothing behind in its work directory.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/e2e.h"

namespace {

// The folder is found relative to the source folder given by DGNPROBE_SOURCE_DIR.
const std::string SAMPLES = DGNPROBE_SOURCE_DIR "/../shared/samples";

struct SampleCase {
    const char* file;
    int models;            // model blocks in the report
    const char* lastLine;  // the report's last line at report level 0
};

// A totals line holds ten counts separated by ';'. A last line that starts with UNRECOGNIZED marks
// a data stop, which ends the scrambled file before any model block.
const SampleCase SAMPLE_CASES[] = {
    {"cells-three-models.dgn", 3, "#ALLELMS 70;26;4;1;0;18;0;0;0;0"},
    {"complex-elements.dgn", 1, "#ALLELMS 1047;0;0;3;0;514;12;257;0;0"},
    {"packaged-scrambled-streams.dgn", 0, "UNRECOGNIZED RECORD, EXIT"},
    {"references-old-writer.dgn", 1, "#ALLELMS 215;648;8;0;0;0;0;0;0;0"},
    {"references.dgn", 1, "#ALLELMS 56;37;0;17;0;0;19;0;0;0"},
    {"seed-2d-metric.dgn", 1, "#ALLELMS 0;0;0;0;74;0;0;0;0;0"},
    {"seed-2d-thumbnail-variant.dgn", 1, "#ALLELMS 0;0;0;0;0;0;0;0;0;0"},
    {"seed-3d-metric.dgn", 1, "#ALLELMS 0;0;0;0;0;0;0;0;0;0"},
    {"sheet-a1.dgn", 1, "#ALLELMS 0;0;0;0;0;0;0;0;0;0"},
    {"tags.dgn", 1, "#ALLELMS 0;0;0;0;0;3;0;0;0;4"},
    {"texts-with-history.dgn", 1, "#ALLELMS 0;0;0;7;0;0;0;0;0;0"},
};

// Returns the last line without its CR LF, or "<no line end>" so that a bad ending fails the
// comparison. The search starts at size - 3 to step past the final '\n', so "a\r\nbc\r\n" gives
// "bc".
std::string lastLine(const std::string& report) {
    if (report.size() < 2 || report.compare(report.size() - 2, 2, "\r\n") != 0) return "<no line end>";
    size_t start = report.rfind('\n', report.size() - 3);
    start = start == std::string::npos ? 0 : start + 1;
    return report.substr(start, report.size() - 2 - start);
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Each search restarts one past the last hit, so overlapping occurrences are counted too.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A '\n' at index 0 or after any byte but '\r' fails. A lone '\r' is not examined.
bool everyLineEndIsCrLf(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    return true;
}

TEST(Samples, WholeRunsEndAsExpected) {
    if (!fx::fileExists(SAMPLES + "/SOURCES.md")) GTEST_SKIP() << "no sample folder at " << SAMPLES;
    fx::E2eEnv env;
    env.extra = {{"TZ", "UTC"}};
    for (const SampleCase& c : SAMPLE_CASES) {
        for (const char* color : {"0", "49"}) {
            SCOPED_TRACE(std::string(c.file) + " at colour " + color);
            fx::E2eSandbox box;
            fx::E2eResult r = fx::runDgnprobeIn(box, {SAMPLES + "/" + c.file, "TITLE", color, "0", "0", "report.txt"}, env);
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(everyLineEndIsCrLf(r.report));
            // Model blocks are counted by "model name=" at a line start, either after a '\n' or at
            // offset 0. The indented "  reference model name=" lines do not match.
            EXPECT_EQ(count(r.report, "\nmodel name=") + (r.report.rfind("model name=", 0) == 0), size_t(c.models));
            const bool stopped = std::string(c.lastLine).rfind("UNRECOGNIZED", 0) == 0;
            // Only colour 0 is checked against the table's last line.
            if (std::string(color) == "0") {
                EXPECT_EQ(lastLine(r.report), c.lastLine);
            }
            if (stopped) {
                EXPECT_FALSE(r.workFilesAfter.empty());  // a data stop leaves its work files
            } else {
                // The sample is given by absolute path, so a whole run leaves the work directory
                // empty.
                EXPECT_TRUE(r.workFilesAfter.empty());
                if (std::string(color) == "49") {
                    // At colour 49 a whole run holds exactly one BADVEXALVECOUNT line.
                    EXPECT_EQ(count(r.report, "\r\nBADVEXALVECOUNT "), 1u);
                }
            }
        }
    }
}

TEST(Samples, ThumbnailOfASeedFile) {
    if (!fx::fileExists(SAMPLES + "/SOURCES.md")) GTEST_SKIP() << "no sample folder at " << SAMPLES;
    fx::E2eSandbox box;
    fx::E2eResult r = fx::runDgnprobeIn(
        box, {SAMPLES + "/seed-2d-thumbnail-variant.dgn", "TITLE", "0", "0", "0", "report.txt", "thumb.bmp"});
    EXPECT_EQ(r.exitCode, 0);
    const std::string bmp = fx::readFileText(box.work() + "/thumb.bmp");
    // Stops before bytes 2 to 5 of a shorter file are read.
    ASSERT_GE(bmp.size(), 6u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // Reads little-endian bytes 2 to 5. The top byte is widened before the 24-bit shift so that a
    // value of 128 or more cannot overflow int.
    const uint32_t length = uint8_t(bmp[2]) | uint8_t(bmp[3]) << 8 | uint8_t(bmp[4]) << 16 | uint32_t(uint8_t(bmp[5])) << 24;
    // The field counts the bytes after it, so a 1000-byte bitmap holds 994.
    EXPECT_EQ(uint64_t(length) + 6, bmp.size());
    // The bitmap is written in the work directory and is the only file left there.
    EXPECT_EQ(r.workFilesAfter, std::vector<std::string>{"thumb.bmp"});
}

}  // namespace
