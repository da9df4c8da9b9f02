// fuzz/record_framing_fuzz.cc
// Fuzz target: records cut out of arbitrary bytes. The first byte picks the
// terminator (CR LF, LF or CR) and whether every carriage return at a
// record's end goes; the rest is the content of a file (in memory, read as a
// disk file is) that a unit reads to its end. The records must be exactly the
// pieces between terminators, less the carriage returns the framing removes, up
// to the end of the bytes or a line of only 0x1A, and then 24.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/memory_platform.h"
#include "recio/records.h"
#include "recio/unit_close.h"
#include "recio/unit_connect.h"
#include "recio/unit_hold.h"
#include "recio/unit_table.h"

namespace {

constexpr int32_t Unit = 11;
constexpr char FileName[] = "records.txt";
MemoryPlatform* files = nullptr;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "record_framing_fuzz: %s\n", what);
  std::abort();
}

// The records the bytes must give, found by splitting them at the
// terminator, independently of the unit's buffer handling.
std::vector<std::string> ExpectedRecords(const std::string& bytes,
                                         RecordFraming framing, bool strip_all,
                                         bool* marked) {
  char terminator = framing == RecordFraming::Cr ? '\r' : '\n';
  std::vector<std::string> records;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find(terminator, start);
    if (end == std::string::npos) end = bytes.size();
    std::string record = bytes.substr(start, end - start);
    if (framing != RecordFraming::Cr) {
      if (strip_all) {
        while (!record.empty() && record.back() == '\r') record.pop_back();
      } else if (!record.empty() && record.back() == '\r') {
        record.pop_back();
      }
    }
    if (record == "\x1a") {
      *marked = true;
      break;
    }
    records.push_back(record);
    start = end + 1;
  }
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  files = new MemoryPlatform;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static constexpr RecordFraming Framings[] = {
      RecordFraming::CrLf, RecordFraming::Lf, RecordFraming::Cr};
  RecordFraming framing = Framings[(data[0] & 3) % 3];
  bool strip_all = (data[0] & 4) != 0;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  files->File("/memory/records.txt") = bytes;
  if (ConnectUnit(Unit, FileName, sizeof FileName - 1) != 0) {
    Fail("cannot connect the unit");
  }
  UnitHold hold(Unit);
  UnitConnection* c = hold.connection();
  c->framing = framing;
  bool marked = false;
  std::vector<std::string> expected =
      ExpectedRecords(bytes, framing, strip_all, &marked);
  size_t index = 0;
  for (;;) {
    const char* record = nullptr;
    size_t length = 0;
    int result = ReadRecord(*c, strip_all, &record, &length);
    if (result == 24) break;
    if (result != 0) Fail("read failed");
    if (index >= expected.size()) Fail("a record after the end");
    if (std::string(record, length) != expected[index]) Fail("wrong record");
    ++index;
  }
  if (index != expected.size()) Fail("records missing");
  // The end of the bytes stays the end (after the mark, reading may go on).
  const char* record = nullptr;
  size_t length = 0;
  if (!marked && ReadRecord(*c, strip_all, &record, &length) != 24) {
    Fail("a read after the end gave more");
  }
  hold.Release();
  if (DisconnectUnit(Unit) != 0) Fail("cannot disconnect the unit");
  if (files->OpenCount() != 0) Fail("the file was left open");
  return 0;
}
