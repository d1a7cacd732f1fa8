// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "application.h"

#include <QtCore/QTimer>
#include <QtWidgets/QMessageBox>
#include <QtTest/QTest>

#include <functional>
#include <stdexcept>

namespace {

// Runs an action when it receives a user event; the action may throw.
class Handler : public QObject
{
public:
    std::function<void()> action;
    int handled = 0;

protected:
    // Takes user events only; the rest go to QObject. An exception from the action leaves through
    // this method into the code that delivered the event.
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        // Counted before the action runs, so a throwing action still leaves handled at 1, as the
        // test expects of the failing handler.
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
        // A timer also fires while a modal box runs its own event loop, so the box can be closed
        // although the test function is still waiting further up the stack.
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
        // Without a box the method returned above and the timer tries again 10 ms later; after the
        // first box, title and text no longer change.
        m_poll.stop();
    }

    QTimer m_poll;
};

} // namespace

class tst_Application : public QObject
{
    Q_OBJECT

private slots:
    void identity();
    void exceptionIsShownAndTheLoopGoesOn_data();
    void exceptionIsShownAndTheLoopGoesOn();
};

void tst_Application::identity()
{
    QCOMPARE(QApplication::applicationName(), u"Kavrelotin");
    QCOMPARE(QApplication::applicationVersion(), u"1.0.0.0");
}

void tst_Application::exceptionIsShownAndTheLoopGoesOn_data()
{
    QTest::addColumn<std::function<void()>>("failure");
    QTest::addColumn<QString>("message");

    QTest::newRow("standard exception")
            << std::function<void()>([] { throw std::runtime_error("the tick failed"); })
            << "the tick failed";
    // An int is not derived from std::exception and has no what(), so this row expects a fixed
    // sentence.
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

    // Must exist before the event loop runs, or a modal box would wait with nothing to close it.
    MessageBoxReader reader;
    // postEvent() takes ownership, so the events are made with new. Both have the same priority
    // and are delivered in the order posted, the failing one first.
    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&healthy, new QEvent(QEvent::User));
    QTRY_COMPARE(healthy.handled, 1);

    QCOMPARE(failing.handled, 1);
    QCOMPARE(reader.title, u"Kavrelotin");
    QCOMPARE(reader.text, message);
}

int main(int argc, char *argv[])
{
    // Built by hand because QTEST_MAIN would create a plain QApplication, without the handling of
    // exceptions tested here.
    Application app(argc, argv);
    tst_Application test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
