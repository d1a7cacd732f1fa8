// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include <QtCore/QtGlobal>

// Times are counted in days, the fraction being the time of day, so one
// millisecond is 1/86,400,000 of a day.
inline constexpr qint64 millisecondsPerDay = 86'400'000;
