#pragma once

// The keyboard's profile data: key list, keyboard system settings and the custom
// per-key colour groups on top of the lighting sections of the base.

#include "profile/profile_data.h"

#include <cstdint>
#include <vector>

namespace zarvix::profile {

class CKeyboardProfiledata : public CBasicProfiledata {
 public:
  using CBasicProfiledata::ReadKeyList;
  using CBasicProfiledata::ReadOtherKeyList;
  using CBasicProfiledata::WriteKeyList;
  using CBasicProfiledata::WriteOtherKeyList;

  // "SystemStages"; all zeros when absent. The writer sets the six keys.
  KeyboardSystemStages ReadKeyboardSystemStages();
  void WriteKeyboardSystemStages(const KeyboardSystemStages& stages);

  // "CustomLightMode"."LightColorInfo"[group]: `count` colours. A group or an entry that
  // does not exist yet reads as zeros and is created with zeros in the section. A group
  // outside 0..kMaxCustomGroups-1 reads as zeros and is not created; `count` is cut to
  // 0..kMaxLightPoints.
  std::vector<CustomLightColor> ReadCustomLightColors(int group, int count);
  void WriteCustomLightColors(const std::vector<CustomLightColor>& colors, int group);

  // "CustomLightMode"."CustomLightModeGroupIndex"; 0 when absent, clamped to a group index.
  int32_t ReadCustomLightGroup();
  void WriteCustomLightGroup(int32_t group);

  const KeyboardSystemStages& GetKeyboardSystemStages() const { return systemStages_; }
  const std::vector<CustomLightColor>& GetCustomLightColors() const { return customLightColors_; }
  int32_t GetCustomLightGroup() const { return customLightGroup_; }

 private:
  KeyboardSystemStages systemStages_;
  std::vector<CustomLightColor> customLightColors_;
  int32_t customLightGroup_ = 0;
};

}  // namespace zarvix::profile
