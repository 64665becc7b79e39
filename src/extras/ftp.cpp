// ftp.cpp: the FTP site list. Nothing has read it yet, so no site is known and nothing transfers.
#include "extras/ftp.h"
#include "toolbox/erc.h"

FtpSite* FtpSiteByName(const char* /*szName*/) { return nullptr; }

bool FFtpTransfer(FtpSite* /*psite*/, const char* /*szRemotePath*/, const char* /*szLocalPath*/, bool /*fUpload*/)
{
    ErcRaise("ftp", __LINE__, "%s", "FTP: Unable to connect to host");
    return false;
}

void CloseAllFtpSessions() {}
