// PLACEHOLDER until processor exceptions land.
#include "diag/processor_exceptions.h"

void InstallProcessorExceptionHandling() {}
void ReleaseExceptionRecord() {}
bool ResumeAfterReport() { return false; }
