/*
 * Builds the supported-device block and hands it to another program's window over the IPC bus.
 * supportedDeviceBlock lays out the version numbers, the catalogue row count and three integers
 * per row into a zero-filled buffer. SupportedDeviceReport::send passes that block to the bus
 * under the stored title, and sending_ keeps a second send from starting while one is still
 * waiting.
 */
#include "routing/supported_device_report.h"

#include "core/debug_log.h"
#include "device/device_catalogue.h"
#include "platform/ipc_bus.h"

#include <QtEndian>

#include <array>
#include <cstdint>

namespace zarvix::routing {

namespace {
constexpr std::array<std::int32_t, 4> kReportVersion = {2, 3, 0, 2};
}

QByteArray supportedDeviceBlock() {
  // The buffer starts as all zeros, so whatever the rows do not fill stays zero. Four version
  // words, the count and N rows of three words use 20 + 12·N bytes; with 3 rows that is 56 bytes,
  // and the rest are zeros.
  QByteArray block(kSupportedDeviceBlockBytes, '\0');
  int offset = 0;
  // Each call writes one 32-bit value little-endian at the running offset and moves the offset 4
  // bytes on, so the order of the put calls is the block's layout.
  auto put = [&](std::int32_t value) {
    qToLittleEndian(value, block.data() + offset);
    offset += 4;
  };
  for (std::int32_t v : kReportVersion) put(v);
  put(device::kCatalogueCount);
  for (int row = 0; row < device::kCatalogueCount; ++row) {
    const device::DeviceCatalogEntry& entry = device::catalogueRow(row);
    put(entry.vendorId);
    put(entry.productId);
    put(entry.typeCode);
  }
  return block;
}

SupportedDeviceReport::SupportedDeviceReport(platform::IpcBus& bus, QString title)
    : bus_(bus), title_(std::move(title)) {}

bool SupportedDeviceReport::send() {
  if (sending_) {
    ZARVIX_DEBUG_LOG("supported devices: report already on its way");
    return false;
  }
  // The guard sets sending_ for the length of this call and clears it in its destructor, so the
  // flag drops on every way out of send.
  struct Busy {
    bool& flag;
    explicit Busy(bool& f) : flag(f) { flag = true; }
    ~Busy() { flag = false; }
  } busy(sending_);
  // A send that starts while this one waits sees sending_ set and returns false at once.
  const bool taken = bus_.copyDataToWindow(title_, kSupportedDeviceDataType, supportedDeviceBlock());
  ZARVIX_DEBUG_LOG(taken ? "supported devices reported to \"" + title_.toStdString() + "\""
                         : "supported devices: no window \"" + title_.toStdString() + "\"");
  return taken;
}

}  // namespace zarvix::routing
