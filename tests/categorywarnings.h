// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include <QtCore/QByteArrayAlgorithms>
#include <QtCore/QStringList>
#include <QtCore/QtGlobal>

// The warnings logged in one category while it lives.
class CategoryWarnings
{
public:
    explicit CategoryWarnings(const char *category)
    {
        // Only the pointer is kept, so the string must outlive this object. Both statics are set
        // before the handler that reads them is installed.
        s_category = category;
        s_messages.clear();
        m_previous = qInstallMessageHandler(&record);
    }
    ~CategoryWarnings() { qInstallMessageHandler(m_previous); }
    CategoryWarnings(const CategoryWarnings &) = delete;
    CategoryWarnings &operator=(const CategoryWarnings &) = delete;

    QStringList messages() const { return s_messages; }

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // Categories match by content, not address. Other messages are dropped, not passed on to
        // m_previous.
        if (type == QtWarningMsg && qstrcmp(context.category, s_category) == 0)
            s_messages.append(message);
    }
    // Static because a message handler is a plain function without an object, so instances share
    // this state.
    static inline const char *s_category = nullptr;
    static inline QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};
