// Opens an address in the person's web browser: the command in $BROWSER when set (the first
// of a colon-separated list that can be started; "%s" stands for the address, else it is added
// as the last argument), otherwise xdg-open. The browser is started on its own and never waited
// for: it may stay open long after the sign-in, and xdg-open may wait for it.
#pragma once

#include "core/config/Result.h"

#include <QUrl>

class BrowserLauncher
{
public:
    // The error says which command could not be started; the address is shown beside it, so
    // the person can open it by hand.
    static Result<void> open(const QUrl& url);
};
