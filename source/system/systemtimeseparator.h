// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include <QtCore/QString>

namespace TimeSeparator {

// The separator of the current locale, by the stopwatch's rule
// (TimeSeparator::fromSetting). On Unix it comes from the C library's
// LC_TIME, so QCoreApplication (which sets the C locale from the
// environment) must exist first; on Windows from the user's regional
// settings; elsewhere from Qt's idea of the locale's time format.
QString system();

} // namespace TimeSeparator
