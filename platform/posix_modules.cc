// platform/posix_modules.cc
// The module table of the stack walk; its statics are declared in
// posix_modules.h.
#include "platform/posix_modules.h"

#include <link.h>
#include <unistd.h>

#include "platform/platform.h"

ModuleSegment ModuleSegments[MaxModuleSegments];
size_t ModuleSegmentCount = 0;
char ProgramPath[4096];
const char* ProgramName = "";

namespace {

int AddModule(dl_phdr_info* info, size_t, void*) {
  // The first entry is the program itself, listed without a name.
  const char* name = (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0')
                         ? ProgramName
                         : FileNamePart(info->dlpi_name);
  uintptr_t lowest = UINTPTR_MAX;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type == PT_LOAD && header.p_vaddr < lowest) {
      lowest = header.p_vaddr;
    }
  }
  if (lowest == UINTPTR_MAX) return 0;
  // The load address is where the module's first page is mapped: offsets
  // from it are what a symbolizer takes, whatever the address randomisation.
  uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uintptr_t base = info->dlpi_addr + (lowest & ~(page - 1));
  for (int i = 0;
       i < info->dlpi_phnum && ModuleSegmentCount < MaxModuleSegments; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD) continue;
    uintptr_t start = info->dlpi_addr + header.p_vaddr;
    ModuleSegments[ModuleSegmentCount++] = {start, start + header.p_memsz, base,
                                            name};
  }
  return 0;
}

}  // namespace

void TakeModuleTable() {
  ssize_t length =
      readlink("/proc/self/exe", ProgramPath, sizeof ProgramPath - 1);
  if (length > 0) {
    ProgramPath[length] = '\0';
    ProgramName = FileNamePart(ProgramPath);
  }
  dl_iterate_phdr(AddModule, nullptr);
}

const ModuleSegment* SegmentOf(uintptr_t pc) {
  for (size_t i = 0; i < ModuleSegmentCount; ++i) {
    if (pc >= ModuleSegments[i].start && pc < ModuleSegments[i].end) {
      return &ModuleSegments[i];
    }
  }
  return nullptr;
}
