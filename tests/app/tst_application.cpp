// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "application.h"
#include "commandline.h"
#include "version.h"

#include <QtCore/QTimer>
#include <QtWidgets/QMessageBox>
#include <QtTest/QTest>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

// Runs an action when it receives a user event; the action may throw.
class Handler : public QObject
{
public:
    std::function<void()> action;
    int handled = 0;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        ++handled;
        action();
        return true;
    }
};

// Closes the first message box that comes up, remembering what it said.
class MessageBoxReader : public QObject
{
public:
    MessageBoxReader()
    {
        connect(&m_poll, &QTimer::timeout, this, &MessageBoxReader::closeMessageBox);
        m_poll.start(10);
    }

    QString title;
    QString text;

private:
    void closeMessageBox()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        title = box->windowTitle();
        text = box->text();
        box->accept();
        m_poll.stop();
    }

    QTimer m_poll;
};

int openMessageBoxes()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return int(std::count_if(windows.cbegin(), windows.cend(), [](const QWidget *window) {
        return qobject_cast<const QMessageBox *>(window) && window->isVisible();
    }));
}

} // namespace

class tst_Application : public QObject
{
    Q_OBJECT

private slots:
    void identity();
    void answersHelpAndVersion_data();
    void answersHelpAndVersion();
    void exceptionIsShownAndTheLoopGoesOn_data();
    void exceptionIsShownAndTheLoopGoesOn();
    void failuresInARowShowOneBoxAtATime();
};

void tst_Application::identity()
{
    QCOMPARE(QApplication::applicationName(), u"Kavrelotin");
    QCOMPARE(QApplication::applicationVersion(), QLatin1String(kavrelotinVersion));
}

// --help and --version are answered; anything else, Qt's own options
// included, starts the program.
void tst_Application::answersHelpAndVersion_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("answer");

    const QString version = QStringLiteral("Kavrelotin %1\n").arg(QLatin1String(kavrelotinVersion));
    // The usage line names the running program.
    const QString help = QStringLiteral("Usage: ");
    QTest::newRow("--version") << QStringList{u"--version"_qs} << version;
    QTest::newRow("-v") << QStringList{u"-v"_qs} << version;
    QTest::newRow("after a Qt option") << QStringList{u"-platform"_qs, u"offscreen"_qs, u"--version"_qs} << version;
    QTest::newRow("--help") << QStringList{u"--help"_qs} << help;
    QTest::newRow("-h") << QStringList{u"-h"_qs} << help;
    QTest::newRow("-?") << QStringList{u"-?"_qs} << help;
    QTest::newRow("nothing") << QStringList{} << QString();
    QTest::newRow("a Qt option") << QStringList{u"-style"_qs, u"Fusion"_qs} << QString();
    QTest::newRow("an unknown option") << QStringList{u"--stopwatch"_qs} << QString();
    QTest::newRow("a file name") << QStringList{u"times.txt"_qs} << QString();
}

void tst_Application::answersHelpAndVersion()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, answer);

    const std::optional<QString> given = commandLineAnswer(QStringList{u"kavrelotin"_qs} + arguments);
    if (answer.isEmpty()) {
        QVERIFY2(!given, qPrintable(given.value_or(QString())));
    } else if (answer.startsWith(u"Usage:")) {
        QVERIFY(given);
        QVERIFY2(given->contains(answer) && given->contains(u"-platform") && given->contains(u"--version"),
                 qPrintable(*given));
    } else {
        QCOMPARE(given, answer);
    }
}

void tst_Application::exceptionIsShownAndTheLoopGoesOn_data()
{
    QTest::addColumn<std::function<void()>>("failure");
    QTest::addColumn<QString>("message");

    QTest::newRow("standard exception")
            << std::function<void()>([] { throw std::runtime_error("the tick failed"); })
            << "the tick failed";
    QTest::newRow("anything else") << std::function<void()>([] { throw 42; })
                                   << "An unexpected error occurred.";
}

void tst_Application::exceptionIsShownAndTheLoopGoesOn()
{
    QFETCH(std::function<void()>, failure);
    QFETCH(QString, message);

    Handler failing;
    failing.action = failure;
    Handler healthy;
    healthy.action = [] {};

    MessageBoxReader reader;
    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&healthy, new QEvent(QEvent::User));
    QTRY_COMPARE(healthy.handled, 1);

    QCOMPARE(failing.handled, 1);
    QCOMPARE(reader.title, u"Kavrelotin");
    QCOMPARE(reader.text, message);
}

// Failures in a row, as from a handler that throws on every tick: the first
// is shown, and the ones that come while its box is open (its event loop goes
// on delivering events) open no box of their own. Closing it shows the last
// of them once, with their number, and then no box is left.
void tst_Application::failuresInARowShowOneBoxAtATime()
{
    constexpr int laterFailures = 30;
    int failures = 0;
    Handler failing;
    failing.action = [&failures] { throw std::runtime_error("failure " + std::to_string(++failures)); };

    int mostOpen = 0;
    QStringList shown;
    QTimer reader;
    connect(&reader, &QTimer::timeout, this, [&] {
        mostOpen = std::max(mostOpen, openMessageBoxes());
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (shown.isEmpty() || shown.last() != box->text())
            shown.append(box->text());
        if (shown.size() == 1 && failures == 1) {
            // More failures while the first box is open; it is closed once
            // they have all come.
            for (int i = 0; i < laterFailures; ++i)
                QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
            return;
        }
        if (failures == 1 + laterFailures)
            box->accept();
    });
    reader.start(10);

    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    QTRY_COMPARE(shown.size(), 2);
    QTRY_COMPARE(openMessageBoxes(), 0);
    QTest::qWait(50);
    QCOMPARE(shown.size(), 2);
    QCOMPARE(mostOpen, 1);
    QCOMPARE(failures, 1 + laterFailures);
    QCOMPARE(shown.at(0), u"failure 1");
    QCOMPARE(shown.at(1), u"30 more errors occurred while the message was shown. The last one:\nfailure 31");
}

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    tst_Application test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
