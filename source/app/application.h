// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include <QtCore/QTranslator>
#include <QtWidgets/QApplication>

// The application object. An exception that escapes an event handler is
// shown to the user in a message box, and the event loop carries on.
//
// The box runs an event loop of its own, in which the handlers go on running;
// failures that come while it is open do not open boxes of their own, one
// inside the other. They are counted, and when the box is closed the last of
// them is shown once, with their number.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);
    ~Application() override;

    // The program's name and version, for any kind of application object.
    static void setIdentity();

    // Choices the platform reads when the application object is made, so
    // they are made before it; a choice the user made stands.
    static void choosePlatformDefaults();

    bool notify(QObject *receiver, QEvent *event) override;

private:
    void chooseWaylandDecorations();
    void loadQtTranslations();
    void showError(const QString &message);

    QTranslator m_qtTranslator;
    bool m_showingError = false;
    int m_errorsWhileShowing = 0;
    QString m_lastErrorWhileShowing;
};
