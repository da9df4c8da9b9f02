// tests/helpers/unit_files.h
// A folder of files for the record layer's unit tests: units 42 and 43,
// disconnected after each test, and short ways to connect a unit, look at its
// connection and take its next record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "recio/records.h"
#include "recio/unit_close.h"
#include "recio/unit_connect.h"
#include "recio/unit_hold.h"
#include "recio/unit_table.h"
#include "tests/helpers/program_run.h"

inline constexpr int32_t UnitA = 42;
inline constexpr int32_t UnitB = 43;

class UnitFiles : public ProgramFolder {
 protected:
  ~UnitFiles() override {
    DisconnectUnit(UnitA);
    DisconnectUnit(UnitB);
  }
  std::string Path(const std::string& name) const {
    return (dir_ / name).string();
  }
  static int Connect(int32_t unit, const std::string& name) {
    return ConnectUnit(unit, name.data(), name.size());
  }
  // The connection of unit, or nullptr; no statement is left running.
  static UnitConnection* Connection(int32_t unit) {
    UnitHold hold(unit);
    return hold.connection();
  }
  static std::string NextRecord(UnitConnection& c) {
    const char* p = nullptr;
    size_t n = 0;
    int result = ReadRecord(c, false, &p, &n);
    return result == 0 ? std::string(p, n) : "#" + std::to_string(result);
  }
};
