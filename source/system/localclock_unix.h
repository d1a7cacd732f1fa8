// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include <ctime>

// How a UTC time becomes a local one: localtime_r, or a test's. It fails for
// times beyond what a struct tm can hold.
using LocalTimeConversion = std::tm *(*)(const std::time_t *utc, std::tm *local);

// The clock's reading for a UTC time, through the conversion: the local date
// and time in days, defined for any year the conversion gives. Where the
// conversion fails, the UTC time counted from the seconds alone.
double readingAt(const timespec &utc, LocalTimeConversion toLocalTime);
