// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "application.h"
#include "localclock.h"
#include "main.h"
#include "startup.h"
#include "systemtimeseparator.h"

// Lets the command line and display check end the program first; otherwise builds the application
// before the window, as widgets need, and runs the event loop.
int main(int argc, char *argv[])
{
    if (const std::optional<int> exitCode = answerCommandLine(argc, argv))
        return *exitCode;
    Application::choosePlatformDefaults();
    Application app(argc, argv);
    const LocalClock clock;
    TForm1 form(clock, TimeSeparator::system());
    form.show();
    return app.exec();
}
