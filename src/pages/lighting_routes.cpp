/*
 * Registers the lighting page's notification handlers on the router, each keyed by a notification
 * type and a control name. Every handler asks `selectedDevice` for the device at the moment the
 * event arrives, finds that device's lighting page and does nothing when either is missing. The
 * "key_" click row is replaced by a handler that wraps whatever answered "key_0" before, so the
 * lighting page sees the click first and the earlier page gets every click it leaves. The
 * synchronise button reads the current mode from the device's lighting record and hands the
 * matching common effect to `startSynchronised`.
 */
#include "pages/lighting_routes.h"

#include "device/zarvix_usb_device.h"
#include "ui/control.h"
#include "ui/slider.h"

namespace zarvix::pages {

namespace {

using Router = routing::NotificationRouter;

// An empty name when the notification carries no sender.
QString senderName(const ui::Notification& n) { return n.sender ? n.sender->name() : QString(); }

// Reads the value from the sending slider when it is one; otherwise falls back to the
// notification's wParam.
int sliderValue(const ui::Notification& n) {
  auto* slider = qobject_cast<ui::Slider*>(n.sender);
  return slider ? slider->value() : int(n.wParam);
}

}  // namespace

void registerLightingRoutes(Router& router, std::function<device::CZarvixUSBDevice*()> selectedDevice,
                            StartSynchronisedLighting startSynchronised) {
  // Every handler runs on the page of the device selected when the event arrives.
  auto on = [&router, selectedDevice](const char* type, const char* name,
                                      std::function<void(LightingPage&, int, ui::Notification&)> action) {
    // The inner handler copies `selectedDevice` and `action`, so it stays valid after this
    // function returns; only `on` holds the router by reference, and `on` is used only here.
    router.setHandler(
        QString::fromLatin1(type), QString::fromLatin1(name),
        [selectedDevice, action](int index, ui::Notification& n) {
          // An empty `selectedDevice` function counts the same as no selected device.
          LightingPage* page = selectedDevice ? lightingPageOf(selectedDevice()) : nullptr;
          if (page) action(*page, index, n);
        },
        Router::Target::SelectedDevice);
  };
  // For item selections wParam carries the chosen item's index.
  const auto item = [](const ui::Notification& n) { return int(n.wParam); };

  on("itemselect", "light_combo_modeSelect", [item](LightingPage& p, int, ui::Notification& n) { p.selectMode(item(n)); });
  on("itemselect", "light_combo_ZZCCmodeSelect",
     [item](LightingPage& p, int, ui::Notification& n) { p.selectSubMode(item(n)); });
  on("itemselect", "light_combo_custommodeSelect",
     [item](LightingPage& p, int, ui::Notification& n) { p.selectCustomGroup(item(n)); });
  on("itemselect", "light_combo_audiomodeSelect",
     [item](LightingPage& p, int, ui::Notification& n) { p.selectMusicStyle(item(n)); });

  on("valuechanged", "deng_light_slider", [](LightingPage& p, int, ui::Notification& n) { p.setBrightness(sliderValue(n)); });
  on("valuechanged", "deng_speed_slider", [](LightingPage& p, int, ui::Notification& n) { p.setSpeed(sliderValue(n)); });

  // The three colour sliders share one action; the page tells them apart by the sender's name, as
  // it does for the edits and direction options below.
  for (const char* slider : {"R_light_slider", "G_light_slider", "B_light_slider"})
    on("valuechanged", slider,
       [](LightingPage& p, int, ui::Notification& n) { p.colourSliderMoved(senderName(n), sliderValue(n)); });
  for (const char* edit : {"deng_edit_R", "deng_edit_G", "deng_edit_B"})
    on("killfocus", edit, [](LightingPage& p, int, ui::Notification& n) { p.colourEdited(senderName(n)); });
  for (const char* edit : {"deng_audioedit_R", "deng_audioedit_G", "deng_audioedit_B"})
    on("killfocus", edit, [](LightingPage& p, int, ui::Notification&) { p.musicColourEdited(); });

  on("colorchanged", "deng_Color_Pallet", [](LightingPage& p, int, ui::Notification&) { p.paletteColourChanged(); });
  on("colorchanged", "deng_audioColor_Pallet", [](LightingPage& p, int, ui::Notification&) { p.musicPaletteChanged(); });
  on("click", "color_option_", [](LightingPage& p, int, ui::Notification& n) { p.presetColourClicked(senderName(n)); });
  on("click", "audiocolor_option_",
     [](LightingPage& p, int, ui::Notification& n) { p.musicPresetClicked(senderName(n)); });

  on("selectchanged", "deng_7color_check", [](LightingPage& p, int, ui::Notification&) { p.colourWheelChanged(); });
  for (const char* option : {"deng_FXL_check", "deng_FXR_check"})
    on("selectchanged", option, [](LightingPage& p, int, ui::Notification& n) { p.directionChanged(senderName(n)); });
  on("selectchanged", "deng_7audiocolor_check", [](LightingPage& p, int, ui::Notification&) { p.musicWheelChanged(); });
  for (const char* option : {"audio_BkColor_check", "audio_FgColor_check"})
    on("selectchanged", option, [](LightingPage& p, int, ui::Notification&) { p.musicColourTypeChanged(); });

  on("click", "custom_bright_color_btn", [](LightingPage& p, int, ui::Notification&) { p.resetCustomColours(true); });
  on("click", "custom_off_color_btn", [](LightingPage& p, int, ui::Notification&) { p.resetCustomColours(false); });

  // "key_" clicks belong to the key assignment page unless the lighting view is shown in
  // mode 20: the handler set before this one gets every click the lighting page leaves.
  const QString click = QStringLiteral("click");
  // The handler answering a "key_0" click is captured before the "key_" row is replaced, so this
  // must run after that handler is set; with none, only the lighting page sees key clicks.
  const Router::Row* keys = router.findRow(click, QStringLiteral("key_0"));
  Router::Handler keyPage = keys ? keys->handler : Router::Handler{};
  router.setHandler(
      click, QStringLiteral("key_"),
      [selectedDevice, keyPage](int index, ui::Notification& n) {
        LightingPage* page = selectedDevice ? lightingPageOf(selectedDevice()) : nullptr;
        // keyClicked returns true when the lighting page used the click; otherwise the earlier
        // handler still receives it with the same index.
        if (page && page->keyClicked(index)) return;
        if (keyPage) keyPage(index, n);
      },
      Router::Target::SelectedDevice);

  router.setHandler(
      QStringLiteral("click"), QStringLiteral("deng_same_mode"),
      [selectedDevice, startSynchronised](int, ui::Notification&) {
        device::CZarvixUSBDevice* device = selectedDevice ? selectedDevice() : nullptr;
        // With the default empty callback the button does nothing.
        if (!device || !startSynchronised) return;
        const auto words = device->lightingRecord();
        // The mode is the low byte of the lighting record's first word.
        const int mode = int(words[0] & 0xFF);
        // Modes without a common effect start nothing.
        if (const auto effect = syncEffectOfMode(device->typeCode(), mode)) startSynchronised(device, *effect);
      },
      Router::Target::SelectedDevice);
}

}  // namespace zarvix::pages
