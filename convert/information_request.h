// convert/information_request.h
// The two questions the program answers instead of converting: --help and
// --version, each as the only argument. Runs on the main thread right after
// start-up, before any file is opened.
#pragma once

// When the only argument is --help or --version, writes the usage text or
// the version to standard output and ends the process with status 0, no
// file opened; a write that fails ends it with report 122 after the
// system's text. Returns for any other arguments, which are ignored.
void AnswerInformationRequest(int argc, const char* const* argv);
