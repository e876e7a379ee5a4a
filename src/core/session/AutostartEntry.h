// The person's own "start at login" entry ($XDG_CONFIG_HOME/autostart/quorvex.desktop): made
// from the menu entry the program ships, pointing at the installed program. The file itself is
// the truth, so a desktop's own "startup applications" tool and Quorvex never disagree.
#pragma once

#include "core/config/Result.h"

#include <QByteArray>
#include <QString>

class AutostartEntry
{
public:
    // Where the entry lies for this person (XDG_CONFIG_HOME honoured).
    static QString path();
    // Whether the desktop starts Quorvex at login: the entry exists and is not switched off
    // (Hidden=true, or a desktop's own "enabled=false" key).
    static bool isOn();
    // Writes the entry for `program` (an absolute path) or removes it. Writing replaces an
    // entry the desktop had switched off.
    static Result<void> setOn(bool on, const QString& program);
    // The desktop program this process belongs to: quorvex beside the running executable, or
    // "quorvex" found on the PATH when there is none.
    static QString program();

    // The menu entry with Exec and TryExec pointing at `program`.
    static QByteArray entryText(const QString& program);
    // `program` as the Exec key's quoted argument: '"', '`', '$' and '\' escaped, then every
    // backslash doubled (the format's string rule), '%' doubled.
    static QByteArray execArgument(const QString& program);
};
