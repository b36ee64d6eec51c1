#include "source/odbc_api.h"

#include <array>
#include <memory>
#include <string>

#include "platform/dynamic_library.h"
#include "platform/odbc_drivers.h"
#include "source/driver_manager.h"
#include "source/errors.h"

namespace odbc2vok::source {

namespace {

// Where each entry point is found: its name, and its address once resolved.
struct Slot {
  const char* name;
  void* address;
};

constexpr size_t kEntryCount = 0
#define ODBC2VOK_ENTRY(name) +1
    ODBC2VOK_ENTRY_POINTS(ODBC2VOK_ENTRY);
#undef ODBC2VOK_ENTRY

// The driver manager's state: the library (none until the first call) and
// one slot per entry point, empty until that entry point is first used.
struct DriverManagerState {
  std::string library_name = platform::kDefaultDriverManager;
  bool named = false;  // by the caller; else the platform's own is loaded
  std::unique_ptr<platform::DynamicLibrary> library;
  std::array<Slot, kEntryCount> slots = {{
#define ODBC2VOK_ENTRY(name) {#name, nullptr},
      ODBC2VOK_ENTRY_POINTS(ODBC2VOK_ENTRY)
#undef ODBC2VOK_ENTRY
  }};
};

DriverManagerState& State() {
  static DriverManagerState state;
  return state;
}

}  // namespace

namespace api {

void* Resolve(Entry entry) {
  DriverManagerState& dm = State();
  Slot& slot = dm.slots[static_cast<size_t>(entry)];
  if (slot.address != nullptr) return slot.address;
  int error = 0;
  if (!dm.library) {
    dm.library = platform::DynamicLibrary::Load(dm.library_name, error);
    // Where the platform's own is missing, a second driver manager may serve.
    if (!dm.library && !dm.named && platform::kFallbackDriverManager != nullptr) {
      int fallback_error = 0;
      dm.library = platform::DynamicLibrary::Load(platform::kFallbackDriverManager, fallback_error);
      if (dm.library) dm.library_name = platform::kFallbackDriverManager;
    }
    if (!dm.library) {
      throw OdbcError("Unable to load " + dm.library_name + " Error #" + std::to_string(error));
    }
  }
  void* address = dm.library->Symbol(slot.name, error);
  if (address == nullptr) {
    throw OdbcError("Function " + std::string(slot.name) + " not found in " + dm.library_name +
                     " Error #" + std::to_string(error));
  }
  slot.address = address;
  return address;
}

}  // namespace api


void UseDriverManager(const std::string& library) {
  State().library_name = library;
  State().named = true;
}

void UnloadDriverManager() {
  DriverManagerState& dm = State();
  for (auto& slot : dm.slots) slot.address = nullptr;
  dm.library.reset();
}


}  // namespace odbc2vok::source
