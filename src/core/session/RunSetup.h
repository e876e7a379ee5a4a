// Builds a mail check run from a workspace: the models the decision reads and writes, the
// data root, the savers that must finish before the logout, and the quarantine.
#pragma once

#include "core/session/MailCheck.h"

class Workspace;

class RunSetup
{
public:
    static MailCheck::Parts parts(Workspace& workspace);
};
