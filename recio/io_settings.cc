// recio/io_settings.cc
// Reading the record settings from the environment: the three numbers at
// start-up, the terminator choice at the first connection, the buffered
// switch at every connection. Values are taken as bytes: digits are 0 to 9
// only, the terminator words upper case only, and nothing wraps around.
#include "recio/io_settings.h"

#include <cstring>
#include <limits>

#include "diag/error_report.h"
#include "diag/message_numbers.h"
#include "numbers/text_bytes.h"
#include "platform/platform.h"

IoSettings RunIoSettings;

namespace {

// The largest block size a user may ask for; it is a multiple of 512.
constexpr uint64_t BlockSizeLimit = 2147467264;
constexpr uint64_t BufferCountLimit = 127;
constexpr uint64_t BlockRounding = 512;

// Reads the decimal digits at *p, advancing past them. False when there are
// none or the number passes limit: a long string of digits is an error, never
// a smaller number.
bool ReadDecimal(const char** p, uint64_t limit, uint64_t* value) {
  const char* s = *p;
  if (!IsDigit(*s)) return false;
  uint64_t n = 0;
  for (; IsDigit(*s); ++s) {
    n = n * 10 + static_cast<uint64_t>(*s - '0');
    if (n > limit) return false;
  }
  *p = s;
  *value = n;
  return true;
}

// A whole value that is one decimal number no larger than limit. An unset or
// empty value leaves *value alone and is no error.
bool ReadSetting(const char* text, uint64_t limit, uint64_t* value) {
  if (text == nullptr || *text == '\0') return true;
  uint64_t n = 0;
  if (!ReadDecimal(&text, limit, &n) || *text != '\0') return false;
  *value = n;
  return true;
}

// Takes one of the terminator words followed by end at *p. The longer word
// is tried first, since "CR" begins "CRLF".
bool ReadTerminatorWord(const char** p, char end, RecordFraming* framing) {
  struct Word {
    const char* text;
    RecordFraming framing;
  };
  constexpr Word words[] = {{"CRLF", RecordFraming::CrLf},
                            {"CR", RecordFraming::Cr},
                            {"LF", RecordFraming::Lf}};
  for (const Word& w : words) {
    size_t n = std::strlen(w.text);
    if (std::strncmp(*p, w.text, n) == 0 && (*p)[n] == end) {
      *p += n + (end == '\0' ? 0 : 1);
      *framing = w.framing;
      return true;
    }
  }
  return false;
}

// Reads the list of unit numbers and ranges that ends the value.
bool ReadUnitList(const char* p, TerminatorChoice* choice) {
  constexpr uint64_t UnitLimit = std::numeric_limits<int32_t>::max();
  for (;;) {
    if (choice->listed_count == TerminatorListLimit) return false;
    uint64_t first = 0;
    if (!ReadDecimal(&p, UnitLimit, &first)) return false;
    uint64_t last = first;
    if (*p == '-') {
      ++p;
      if (!ReadDecimal(&p, UnitLimit, &last) || last < first) return false;
    }
    choice->listed[choice->listed_count++] = {static_cast<int32_t>(first),
                                              static_cast<int32_t>(last)};
    if (*p == '\0') return true;
    if (*p != ',') return false;
    ++p;
  }
}

}  // namespace

IoSettings SettingsFromValues(const char* record_length, const char* block_size,
                              const char* buffer_count) {
  IoSettings settings;
  uint64_t length = 0;
  if (!ReadSetting(record_length, std::numeric_limits<uint32_t>::max(),
                   &length)) {
    settings.record_length_malformed = true;
  }
  settings.fixed_record_length = static_cast<uint32_t>(length);

  uint64_t block = 0;
  if (!ReadSetting(block_size, BlockSizeLimit, &block)) {
    settings.block_size_malformed = true;
  } else if (block > 0) {
    block = (block + BlockRounding - 1) / BlockRounding * BlockRounding;
    settings.block_unit = static_cast<size_t>(block);
    settings.transfer_limit = static_cast<size_t>(block);
  }

  uint64_t count = 1;
  if (!ReadSetting(buffer_count, BufferCountLimit, &count)) {
    settings.buffer_count_malformed = true;
  }
  settings.buffer_count = count == 0 ? 1 : static_cast<size_t>(count);
  return settings;
}

void ReadIoSettings() {
  RunIoSettings =
      SettingsFromValues(EnvValue("VELT_FMT_RECL"), EnvValue("VELT_BLOCKSIZE"),
                         EnvValue("VELT_BUFFERCOUNT"));
}

int ParseTerminatorChoice(const char* value, TerminatorChoice* choice) {
  *choice = TerminatorChoice{};
  if (value == nullptr || *value == '\0') return 0;
  const char* p = value;
  RecordFraming framing;
  if (ReadTerminatorWord(&p, '\0', &framing)) {
    choice->has_default = true;
    choice->default_framing = framing;
    return 0;
  }
  TerminatorChoice parsed;
  if (ReadTerminatorWord(&p, ';', &framing)) {
    parsed.has_default = true;
    parsed.default_framing = framing;
  }
  if (ReadTerminatorWord(&p, ':', &framing)) parsed.listed_framing = framing;
  if (!ReadUnitList(p, &parsed)) return MsgTerminatorSyntax;
  *choice = parsed;
  return 0;
}

bool FramingForUnit(const TerminatorChoice& choice, int32_t unit,
                    RecordFraming* framing) {
  for (size_t i = 0; i < choice.listed_count; ++i) {
    if (unit >= choice.listed[i].first && unit <= choice.listed[i].last) {
      *framing = choice.listed_framing;
      return true;
    }
  }
  if (!choice.has_default) return false;
  *framing = choice.default_framing;
  return true;
}

RecordFraming TerminatorForUnit(int32_t unit) {
  IoSettings& settings = RunIoSettings;
  if (!settings.terminator_read) {
    settings.terminator_read = true;
    if (ParseTerminatorChoice(EnvValue("TSL_FMT_TERMINATOR"),
                              &settings.terminator) != 0) {
      IssueDiagnostic(MsgTerminatorSyntax);
    }
  }
  RecordFraming framing = RecordFraming::CrLf;
  FramingForUnit(settings.terminator, unit, &framing);
  return framing;
}

bool BufferedOutputRequested() { return EnvSwitch("VELT_BUFFERED"); }

bool BufferCapacity(const IoSettings& settings, uint32_t record_length,
                    size_t* capacity) {
  // Both products fit in 64 bits by the limits above; the check is for a
  // size_t that does not.
  uint64_t blocks = static_cast<uint64_t>(settings.buffer_count) *
                    static_cast<uint64_t>(settings.block_unit);
  uint64_t record = static_cast<uint64_t>(record_length) + TerminatorRoom;
  uint64_t wanted = blocks > record ? blocks : record;
  if (wanted > std::numeric_limits<size_t>::max()) return false;
  *capacity = static_cast<size_t>(wanted);
  return true;
}
