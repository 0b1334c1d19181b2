// The display's two colours as the renderer's ARGB pixels, one definition for every view.
#pragma once

#include <cstdint>

inline constexpr uint32_t kWhite = 0xFFFFFFFF;
inline constexpr uint32_t kBlack = 0xFF000000;
