// Reset of the run-wide state of every module.
#include "app/reset.h"

#include "model/design_file.h"
#include "platform/work_dir.h"
#include "report/extents.h"
#include "report/levels.h"
#include "report/references.h"
#include "report/run_state.h"
#include "report/views.h"

// Every design file goes to freeDesignFile while NWFileInfo still lists it, because the assignment
// on the next line replaces that list with an empty record.
void resetAllRunState() {
    for (DesignFileRecord& dp : NWFileInfo.files) freeDesignFile(dp);
    NWFileInfo = NWFileInfoRecord();
    resetRunState();
    resetWorkFiles();
    freeLevelTables();
    freeViewGroups();
    resetExtent();
    nReferences = 0;
    nRasterReferences = 0;
}
