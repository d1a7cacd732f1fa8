// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "kerneltimer.h"

// No kernel timer here: the periodic timer uses its QTimer, and says nothing
// about it.
KernelTimer::Created KernelTimer::create(std::function<void()>)
{
    return {};
}
