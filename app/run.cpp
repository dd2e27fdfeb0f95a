// The run of dgnprobe from the command line to the exit code: the argument checks, the report
// file, the work directory, unpacking, loading, the report body, the thumbnail, the check-mode
// lines and the totals, and the clean-up of what this run created.
#include "app/run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/design_file.h"
#include "platform/check.h"
#include "platform/file_id.h"
#include "platform/output_file.h"
#include "platform/process.h"
#include "platform/report_stream.h"
#include "platform/scan.h"
#include "platform/work_dir.h"
#include "report/conformance.h"
#include "report/model_report.h"
#include "report/run_state.h"
#include "storage/extract.h"
#include "storage/thumbnail.h"

namespace {

// The work directory when TEMP is not set.
const char* const DEFAULT_WORK_DIR = "/tmp";

// The spare list: released by freeSpareList, filled by nothing.
int32_t spareListCount = 0;
std::vector<void*> spareListItems;

// Closes the report; false when it could not be written whole.
bool closeReport(std::FILE* report) {
    bool whole = std::fflush(report) == 0 && !std::ferror(report);
    if (std::fclose(report) != 0) whole = false;
    return whole;
}

int failedReport(const char* path) {
    std::fprintf(stderr, "dgnprobe: the report %s could not be written whole\n", path);
    return FATAL_EXIT_CODE;
}

bool isRangeOk(const char* text, int32_t& value, int32_t low, int32_t high) {
    return readDecimalArgument(text, value) && value >= low && value <= high;
}

// The file that the run will open as its design file, found as the run will find it: a relative
// path from the work directory. Unknown when there is none (the run then reads no file there).
FileId lookUpDesignFile(const char* workDir, const char* designPath) {
    struct stat st;
    if (designPath[0] == '/') return ::stat(designPath, &st) == 0 ? fileIdOf(st) : FileId();
    if (workDir[0] == '\0') return FileId();
    const int dirFd = ::open(workDir, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return FileId();
    const bool found = ::fstatat(dirFd, designPath, &st, 0) == 0;
    ::close(dirFd);
    return found ? fileIdOf(st) : FileId();
}

// The refusal of a report that names the design file.
const char* const REPORT_IS_DESIGN_FILE = "it is the design file";

// Creates (or replaces) the report file, as fopen's "wb" does, except that it is neither
// truncated nor written when it is the design file or, in a folder that is sticky and writable by
// others, a symbolic link or a file of another user: refusal then says why. The report's
// identity goes to reportId.
std::FILE* createReport(const char* path, const FileId& designFile, FileId& reportId, std::string& refusal) {
    refusal.clear();
    OutputFile file;
    std::string why;
    const OutputOpenStatus status = openOutputFile(path, false, false, {{designFile, REPORT_IS_DESIGN_FILE}}, file, why);
    if (status == OUTPUT_REFUSED) refusal = why;
    if (status != OUTPUT_OPENED) return nullptr;
    reportId = fileIdOf(file.st);
    std::FILE* report = ::fdopen(file.fd, "wb");
    if (!report) {
        discardOutputFile(file);
        return nullptr;
    }
    closeOutputFolder(file);
    return report;
}

}  // namespace

bool readDecimalArgument(const char* text, int32_t& value) {
    int64_t scanned = 0;
    value = 0;
    if (scanText(text, "%d", &scanned, 1) != 1) return true;  // no digits: 0
    if (scanned < INT32_MIN || scanned > INT32_MAX) return false;
    value = int32_t(scanned);
    return true;
}

int runDgnprobe(int argc, char** argv) {
    // No file of the run may take the number of a closed standard stream, or the run's messages
    // would go into it.
    if (!holdStandardDescriptors()) return FATAL_EXIT_CODE;
    ignoreFileSizeSignal();
    installAllocationFailureHandler();
    installMappedFileFaultHandler();

    if (argc < 7) {
        std::printf("Usage is dgnprobe v8dgnfilename levelname color weight style outfile [bitmapfile]. Exit...\n");
        return -1;
    }
    runState.levelNameArg = argv[2];

    if (!isRangeOk(argv[3], runState.colorArg, 0, 255)) {
        std::printf("color must be in range 0..255. Exit...\n");
        return -4;
    }
    if (runState.colorArg == checkModeColors[0] || runState.colorArg == checkModeColors[1]) {
        runState.checkMode = 1;
        deriveLevelPrefix(argv[6]);
    }
    if (!isRangeOk(argv[4], runState.weightArg, 0, 31)) {
        std::printf("weight must be in range 0..31. Exit...\n");
        return -5;
    }
    if (!isRangeOk(argv[5], runState.styleArg, 0, 7)) {
        std::printf("style must be in range 0..7. Exit...\n");
        return -6;
    }

    // The work directory: TEMP whole, never a shortened path.
    const char* temp = std::getenv("TEMP");
    const char* workDir = temp ? temp : DEFAULT_WORK_DIR;

    // The report never replaces the design file that the run is about to read.
    BitmapInputs inputs;
    inputs.designFile = lookUpDesignFile(workDir, argv[1]);
    std::string refusal;
    std::FILE* report = createReport(argv[6], inputs.designFile, inputs.reportFile, refusal);
    if (!report) {
        std::printf("Could not create %s. Exit...\n", argv[6]);
        if (refusal == REPORT_IS_DESIGN_FILE)
            std::fprintf(stderr, "dgnprobe: the report file %s is the design file %s: it is not overwritten\n", argv[6],
                         argv[1]);
        else if (!refusal.empty())
            std::fprintf(stderr, "dgnprobe: the report file %s is not written: %s\n", argv[6], refusal.c_str());
        return -2;
    }

    // A work directory that cannot be entered (empty, missing, not a directory, not accessible,
    // too long) ends the run here.
    if (workDir[0] == '\0' || ::chdir(workDir) != 0) {
        int err = workDir[0] == '\0' ? ENOENT : errno;
        std::fprintf(stderr, "dgnprobe: cannot enter the work directory \"%s\": %s\n", workDir, std::strerror(err));
        std::fclose(report);
        return WORK_DIR_EXIT_CODE;
    }
    // The run's private folder in the work directory, for every work file and dump file.
    std::string why;
    if (!createWorkArea(workDir, &why)) {
        std::fprintf(stderr, "dgnprobe: cannot create a work folder in the work directory \"%s\": %s\n", workDir,
                     why.c_str());
        std::fclose(report);
        return WORK_DIR_EXIT_CODE;
    }

    if (extractDesignFile(argv[1], &inputs.designFile) != 0) {
        reportPrintf(report, "Not a V8 dgn file.\n");
        removeWorkArea();
        if (!closeReport(report)) return failedReport(argv[6]);
        return -2;
    }

    loadDesignFile(argv[1]);

    DataStop stop = writeModelReports(report, runState.colorArg);
    if (stop != STOP_NONE) {
        // A data stop ends the run with the report as far as it got: no totals, no clean-up;
        // the work area stays.
        if (!closeReport(report)) {
            cleanUp();
            return failedReport(argv[6]);
        }
        keepWorkArea();
        return dataStopExitCode(stop);
    }

    if (argc == 8) extractThumbnail(argv[7], inputs);

    if (runState.checkMode) {
        reportPrintf(report, "%s\nBADVEXABYLEVCOUNT %d\n", runState.badByLevelMessage.c_str(), runState.badByLevelCount);
        reportPrintf(report, "%s\nBADVEXALVECOUNT %d\n", runState.badLevelMessage.c_str(), runState.badLevelCount);
    }

    reportPrintf(report, "%d Line #ELMS\n%d Curv #ELMS\n%d Cell #ELMS\n%d Text #ELMS\n%d Dimension #ELMS\n",
                 runState.nLine, runState.nCurv, runState.nCell, runState.nText, runState.nDimension);
    reportPrintf(report, "%d nShape #ELMS\n%d nComplex #ELMS\n%d n3d #ELMS\n%d nRast #ELMS\n%d nOther #ELMS\n",
                 runState.nShape, runState.nComplex, runState.n3d, runState.nRast, runState.nOther);
    reportPrintf(report, "#ALLELMS %d;%d;%d;%d;%d;%d;%d;%d;%d;%d\n", runState.nLine, runState.nCurv, runState.nCell,
                 runState.nText, runState.nDimension, runState.nShape, runState.nComplex, runState.n3d,
                 runState.nRast, runState.nOther);

    const bool whole = closeReport(report);
    cleanUp();
    return whole ? 0 : failedReport(argv[6]);
}

void cleanUp() {
    for (DesignFileRecord& dp : NWFileInfo.files) freeDesignFile(dp);
    NWFileInfo = NWFileInfoRecord();
    removeWorkArea();
}

void splitWord(uint16_t word, uint8_t& low, uint8_t& high) {
    low = uint8_t(word & 0xFF);
    high = uint8_t(word >> 8);
}

void freeSpareList() {
    for (void* item : spareListItems) std::free(item);
    spareListItems.clear();
    spareListCount = 0;
}
