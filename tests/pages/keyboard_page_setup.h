#pragma once

// A keyboard device page built from skin text and attached to the virtual keyboard by
// cable, as the device manager sets a keyboard up. The page tests build on it.

#include "device/device_catalogue.h"
#include "keyboard/zarvix_keyboard_device.h"
#include "ui/builder.h"
#include "ui/paint_manager.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

namespace zarvix::pages::testing {

inline constexpr char kCableCommand[] = "virtual:keyboard#vid_320f&pid_505b&mi_01&col04";

// Fatal failures stop the caller's set-up: wrap the call in ASSERT_NO_FATAL_FAILURE.
inline void buildCabledKeyboardPage(ui::PaintManager& manager, const QByteArray& xml, const QString& fileName,
                                    const QString& dataFolder, const QString& profilePath,
                                    keyboard::CZarvixKeyboardDevice*& device) {
  ui::Builder builder;
  QString error;
  ui::Control* root = builder.buildFromText(xml, fileName, &manager, nullptr, &error);
  ASSERT_NE(root, nullptr) << error.toStdString();
  device = qobject_cast<keyboard::CZarvixKeyboardDevice*>(root);
  ASSERT_NE(device, nullptr);
  manager.setRoot(device);
  device->setKindName(QStringLiteral("keyboard"));
  device->setDefaultDataFolder(dataFolder);
  device->setKeyCount(170);
  device->setLightPointCount(170);
  device->setProfilePath(profilePath);
  device->setPageLayoutPath(fileName);
  device->bindPageControls();
  device::InterfaceSlot slot;
  slot.typeCode = device::kKeyboardWired;
  slot.role = device::kRoleCommand;
  slot.path = kCableCommand;
  device->setIdentity(slot);
  ASSERT_TRUE(device->attachCommandInterface(slot));
}

}  // namespace zarvix::pages::testing
