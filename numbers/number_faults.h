// numbers/number_faults.h
// What reading number and value text can fail with. Each code is the number
// of the run-time message that reports it, so the record layer hands it on
// unchanged; this library itself knows no messages and no files.
#pragma once

// A character that cannot stand where it is, a number without digits, a
// token too long, a count without digits.
inline constexpr int TextSyntaxFault = 59;
// A number beyond its range, an unknown special word, a value of the wrong
// kind for its target.
inline constexpr int TextConversionFault = 64;
// The records ran out before a value was found (a record source's end).
inline constexpr int TextEnded = 24;
