// ftp.h: the remote-file sites and sessions, as the document layer calls them.
#pragma once

struct FtpSite;
// The site of that name (case ignored), null when none. The site list is the FTP panel's; until
// it is read no site is known.
FtpSite* FtpSiteByName(const char* szName);
// Uploads (fUpload) or downloads one file through the panel's session, an open session of the
// site or a new one; false when it could not connect or transfer.
bool FFtpTransfer(FtpSite* psite, const char* szRemotePath, const char* szLocalPath, bool fUpload);
// Quits and deletes every FTP session (the idle pass's sweep every 15 minutes). None is opened
// yet.
void CloseAllFtpSessions();
