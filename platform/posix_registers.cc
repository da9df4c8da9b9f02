// platform/posix_registers.cc
// The registers of a signal's saved context, for the stack report. No state.
// Read from the fault handler. [signal-safe]
#include <ucontext.h>

#include "platform/platform.h"

namespace {

// The pointer must be the ucontext_t given to a signal handler as its third argument. The
// reference points into that saved context, so it must not be kept after the handler returns.
const ucontext_t& Context(const void* context) {
  return *static_cast<const ucontext_t*>(context);
}

// The saved slots are signed; the cast keeps the bit pattern, so -1 becomes sixteen F digits.
uint64_t Register(const void* context, int index) {
  return static_cast<uint64_t>(Context(context).uc_mcontext.gregs[index]);
}

// The index is a position in the saved gregs array, not the processor's own register number.
struct RegisterName {
  const char* name;
  int index;
};

constexpr RegisterName IntegerRegisters[] = {
    {"RAX", REG_RAX}, {"RBX", REG_RBX}, {"RCX", REG_RCX}, {"RDX", REG_RDX},
    {"RSI", REG_RSI}, {"RDI", REG_RDI}, {"RBP", REG_RBP}, {"RSP", REG_RSP},
    {"R8", REG_R8},   {"R9", REG_R9},   {"R10", REG_R10}, {"R11", REG_R11},
    {"R12", REG_R12}, {"R13", REG_R13}, {"R14", REG_R14}, {"R15", REG_R15},
};

constexpr RegisterName ControlRegisters[] = {
    {"RIP", REG_RIP}, {"EFLAGS", REG_EFL}, {"TRAPNO", REG_TRAPNO},
    {"ERR", REG_ERR}, {"CR2", REG_CR2},    {"OLDMASK", REG_OLDMASK},
};

constexpr char IntegerGroup[] = "Processor Integer Registers.";
constexpr char ControlGroup[] = "Processor Control and Segment Registers.";
constexpr char FloatGroup[] = "Processor Floating Point Registers.";

constexpr const char* StackRegisterNames[8] = {"ST0", "ST1", "ST2", "ST3",
                                               "ST4", "ST5", "ST6", "ST7"};
constexpr const char* VectorRegisterNames[16] = {
    "XMM0", "XMM1", "XMM2",  "XMM3",  "XMM4",  "XMM5",  "XMM6",  "XMM7",
    "XMM8", "XMM9", "XMM10", "XMM11", "XMM12", "XMM13", "XMM14", "XMM15"};

}  // namespace

// For a fault this is the faulting instruction itself, not a return address, which lets WalkStack
// look for a frame with exactly this value.
uintptr_t ContextInstructionPointer(const void* context) {
  return static_cast<uintptr_t>(Register(context, REG_RIP));
}

// These carry the first four integer arguments in the System V x86-64 calling order. They are read
// as they stood at the interruption, so a routine already under way may have reused them.
void ContextArgumentRegisters(const void* context, uint64_t out[4]) {
  out[0] = Register(context, REG_RDI);
  out[1] = Register(context, REG_RSI);
  out[2] = Register(context, REG_RDX);
  out[3] = Register(context, REG_RCX);
}

// Fills out in a fixed order and returns the number of entries written. The full list takes 56: 25
// integer and control entries, then 31 floating-point ones.
size_t ListContextRegisters(const void* context, ContextRegister* out,
                            size_t max) {
  size_t count = 0;
  auto add = [&](const char* group, const char* name, uint64_t high,
                 uint64_t value, int digits) {
    // Once max entries are written the rest are dropped without notice, so a short array keeps the
    // front of the list.
    if (count < max) out[count++] = {group, name, high, value, digits};
  };
  for (const RegisterName& r : IntegerRegisters) {
    add(IntegerGroup, r.name, 0, Register(context, r.index), 16);
  }
  for (const RegisterName& r : ControlRegisters) {
    add(ControlGroup, r.name, 0, Register(context, r.index), 16);
  }
  // CS, GS and FS share one slot, 16 bits each from the bottom.
  uint64_t segments_word = Register(context, REG_CSGSFS);
  // For example, 0x0000000100020033 gives CS 0033, GS 0002 and FS 0001.
  add(ControlGroup, "CS", 0, segments_word & 0xFFFF, 4);
  add(ControlGroup, "GS", 0, (segments_word >> 16) & 0xFFFF, 4);
  add(ControlGroup, "FS", 0, (segments_word >> 32) & 0xFFFF, 4);
  const _libc_fpstate* fp = Context(context).uc_mcontext.fpregs;
  // Without a saved floating-point state the list ends after the segment registers.
  if (fp == nullptr) return count;
  add(FloatGroup, "FCW", 0, fp->cwd, 4);
  add(FloatGroup, "FSW", 0, fp->swd, 4);
  // The saved layout keeps the short tag form, one bit per register, rather than the x87's two.
  add(FloatGroup, "FTW", 0, fp->ftw, 4);
  add(FloatGroup, "FOP", 0, fp->fop, 4);
  add(FloatGroup, "FIP", 0, fp->rip, 16);
  add(FloatGroup, "FDP", 0, fp->rdp, 16);
  add(FloatGroup, "MXCSR", 0, fp->mxcsr, 8);
  for (int i = 0; i < 8; ++i) {
    const _libc_fpxreg& st = fp->_st[i];
    uint64_t significand = 0;
    // The four 16-bit words are stored lowest first, so the loop starts at the top one: words 0,
    // 0, 0, 0x8000 give 0x8000000000000000.
    for (int j = 3; j >= 0; --j)
      significand = significand << 16 | st.significand[j];
    // The 80-bit value is split: sign and exponent go in the high part, the significand in the
    // low, making 4 + 16 = 20 digits.
    add(FloatGroup, StackRegisterNames[i], st.exponent, significand, 20);
  }
  for (int i = 0; i < 16; ++i) {
    const _libc_xmmreg& xmm = fp->_xmm[i];
    // The elements are 32 bits wide, so each is widened before the shift. Elements 1, 2, 3, 4 give
    // low 0x0000000200000001 and high 0x0000000400000003.
    uint64_t low = static_cast<uint64_t>(xmm.element[1]) << 32 | xmm.element[0];
    uint64_t high =
        static_cast<uint64_t>(xmm.element[3]) << 32 | xmm.element[2];
    add(FloatGroup, VectorRegisterNames[i], high, low, 32);
  }
  return count;
}
