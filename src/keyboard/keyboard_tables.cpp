/*
 * Reads the device's information block and then its key and LED slot tables inside one access
 * session, and records in the flags how far the read got.
 */
#include "keyboard/keyboard_tables.h"

namespace zarvix::keyboard {

int readDeviceTables(protocol::CommandChannel& commands, DeviceTables& tables) {
  tables.infoRead = false;
  tables.tablesRead = false;
  commands.beginAccess();
  const int result = commands.readDeviceInfo(tables.info);
  if (result != protocol::kCommandOk) {
    commands.endAccess();
    return result;
  }
  tables.infoRead = true;
  // Returns before the tables are read, and nothing further is sent, EndAccess included.
  if (!tables.info.tableLengthAccepted()) return protocol::kCommandBadRequest;
  commands.channel().setTableLength(static_cast<std::uint16_t>(tables.info.tableLength()));
  tables.keyTable.fill(0);
  tables.ledSlots.fill(0);
  const int keyResult = commands.readKeyTable(tables.keyTable);
  const int ledResult = commands.readLedSlots(tables.ledSlots);
  // Ends the access before either result is checked, and the LED read runs even after a failed key
  // read. The key read's failure is reported first.
  commands.endAccess();
  if (keyResult != protocol::kCommandOk) return keyResult;
  if (ledResult != protocol::kCommandOk) return ledResult;
  tables.tablesRead = true;
  return protocol::kCommandOk;
}

}  // namespace zarvix::keyboard
