// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include "tlcdnumber.h"

#include <array>
#include <utility>

// The nine border styles in the order a left release steps through them,
// each with the QFrame shape and shadow that draws it.
inline constexpr std::array<std::pair<TLCDNumber::TBorderStyle, int>, 9> frameStyles{{
        {TLCDNumber::bsNone, 0x00},
        {TLCDNumber::bsSingle, 0x11},
        {TLCDNumber::bsDouble, 0x13},
        {TLCDNumber::bsRaisedPanel, 0x26},
        {TLCDNumber::bsSunkenPanel, 0x36},
        {TLCDNumber::bsRaised3d, 0x23},
        {TLCDNumber::bsSunken3d, 0x33},
        {TLCDNumber::bsEtched, 0x31},
        {TLCDNumber::bsEmbossed, 0x21},
}};
