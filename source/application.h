// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include <QtWidgets/QApplication>

// The application object. An exception that escapes an event handler is
// shown to the user in a message box, and the event loop carries on.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    void showError(const QString &message);
};
