// driver_rules.hpp — decisions of the simulated master driver that need no Python: the data-storage
// command actually run and the notification it raises, and the limits of the port count.
#pragma once

#include <optional>

namespace sim {

// The master event mode of a simulated master.
enum class EventMode { Rir, Std, Ifm };

// A data-storage command as the master reads it: the three IO-Link commands, anything else.
enum class DsCommand { Upload, Download, Clear, Other };

// What a data-storage command did on a port with a plugged device.
enum class DsOutcome {
  None,               // nothing to do: disabled, nothing stored, identity mismatch, unknown command
  Cleared,            // the stored set was dropped
  Uploaded,           // the device's set was stored
  DownloadUnchanged,  // the stored set has the device's checksum: nothing written
  Downloaded,         // the stored set was written into the device
};

// The command that runs: a port that asks for upload or download but holds no set uploads, whatever
// was asked (a clear included: the port has nothing to clear and takes the device's set).
DsCommand dsEffectiveCommand(DsCommand asked, bool dsInvalid);

// The notification event of an outcome in an event mode, none where the mode has none.
std::optional<int> dsEventCode(EventMode mode, DsOutcome outcome);

// Event codes of the data-storage notifications.
constexpr int kRirDsNoAction = 0x28;
constexpr int kRirDsDownloadDone = 0x32;
constexpr int kRirDsUploadDone = 0x33;
constexpr int kStdDsUploadDone = 0xFF27;

// The largest number of ports a simulated master has.
constexpr long long kMaxSimPorts = 1024;

// The size of a port's queue of unread events; older events are dropped.
constexpr long long kEventQueueSize = 10;

}  // namespace sim
