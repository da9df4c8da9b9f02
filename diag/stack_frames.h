// diag/stack_frames.h
// One frame of the stack report: a line under the header, or a block in the
// verbose form. The walk in progress is the caller's; nothing here is kept
// between walks.
#pragma once

#include "diag/stack_text.h"
#include "platform/platform.h"

// A stack report in progress, handed to each frame of the walk.
struct StackWalkReport {
  StackText text;
  bool verbose;
  bool demangle;
  const void* context;
  long frame_number;
  // Set while the innermost frames may still be the report's own.
  bool skipping_own_frames;
};

// The StackFrameVisitor of a report walk (data is a StackWalkReport): adds
// the frame's line or block, leaving out the report machinery's own frames
// at the start of a walk from the caller. False once the report overflowed.
// [signal-safe when the report does not demangle]
bool AddStackFrame(const StackFrame& frame, void* data);
