// Compound-file reader (to be filled in).
#include "platform/cfb.h"

struct CfbFile {};

std::unique_ptr<CfbFile> cfbOpen(const std::string&) { return nullptr; }
CfbStorage cfbRoot(CfbFile& file) { return CfbStorage{&file, 0}; }
std::vector<CfbEntry> cfbList(const CfbStorage&) { return {}; }
bool cfbOpenStorage(const CfbStorage&, const std::u16string&, CfbStorage&) { return false; }
bool cfbOpenStream(const CfbStorage&, const std::u16string&, CfbStream&) { return false; }
uint64_t cfbRead(const CfbStream&, uint8_t*, uint64_t) { return 0; }
uint64_t cfbReadableSize(const CfbStream&) { return 0; }
