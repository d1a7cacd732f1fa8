// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "application.h"

#include "version.h"

#include <QtWidgets/QMessageBox>

#include <exception>

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Kavrelotin"));
    setApplicationVersion(QString::fromLatin1(kavrelotinVersion));
    // Lets the desktop match the window to its menu entry and icon.
    setDesktopFileName(QStringLiteral("org.kavrelotin.Kavrelotin"));
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        showError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showError(tr("An unexpected error occurred."));
    }
    return false;
}

void Application::showError(const QString &message)
{
    QMessageBox::critical(activeWindow(), applicationName(), message);
}
