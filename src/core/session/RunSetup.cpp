/*
 * Gathers a workspace's models, settings and stores into the parts a mail check run uses; all of
 * them point into the workspace, which must outlive the run, and the saver calls
 * Workspace::SaveAll() through a reference.
 */
#include "core/session/RunSetup.h"

#include "core/session/Workspace.h"

MailCheck::Parts RunSetup::parts(Workspace& ws)
{
    MailCheck::Parts parts{
        ws.servers(),
        MessageHandler::Models{ws.addressRefuse(), ws.addressAccept(), ws.domainRefuse(),
                               ws.domainAccept(), ws.passwords(), ws.replyTexts(), ws.log(),
                               ws.requests(), ws.codes(), ws.filter()},
        ws.dataRoot(),
        [&ws] { return ws.SaveAll(); },
    };
    parts.models.times = &ws.issueTimes();
    parts.settings = &ws.settings();
    parts.storedPassword = &ws.storedPassword();
    parts.tokens = &ws.tokenStore();
    // The same copies the "Quarantine" tab shows and the window delivers from.
    parts.quarantine = &ws.quarantine();
    parts.stats = &ws.stats();
    return parts;
}
