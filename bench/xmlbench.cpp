// xmlbench: writing and reading a settings file of a few MB, in MB/s. Usage: bench_xmlbench [FILE]:
// with FILE the file is written there and kept, for a reader to compare against.
#include "benchclock.h"
#include "benchfile.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/dlgalert.h"
#include "toolbox/xmldoc.h"
#include "toolbox/xmlfile.h"
#include <windows.h>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    SuppressAlerts();
    FHeapInit();
    FErcInit("Corlith 4.0");
    XmlNode* root = XmlNode::Create("Settings");
    root->SetDocVersion(0x04000000);
    for (int i = 0; i < 40000; i++) {
        XmlNode* p = root->AddChild("Entry");
        p->FAddAttrInt("id", i);
        p->FAddAttr("name", "some name with \"quotes\" & more");
        p->AddChildText("Value", i % 3 ? "plain value text" : "a < b && c");
        p->AddChildInt("Count", i * 7);
    }
    char szTemp[MAX_PATH];
    GetTempPathA(MAX_PATH, szTemp);
    std::string path = argc > 1 ? std::string(argv[1]) : std::string(szTemp) + "xmlbench.xml";
    const int cRounds = 5;
    double msWrite = 0, msRead = 0, msParse = 0, msFree = 0, msTouch = 0;
    int cb = root->CbWrite(0);
    for (int r = 0; r < cRounds; r++) {
        double t0 = SecondsNow() * 1000.0;
        if (!root->FWriteFile(path.c_str())) {
            printf("write failed\n");
            return 1;
        }
        double t1 = SecondsNow() * 1000.0;
        XmlNode* back = XmlReadFile(path.c_str());
        double t2 = SecondsNow() * 1000.0;
        if (!back) {
            printf("read failed\n");
            return 1;
        }
        // The same text parsed from memory, and the tree freed: the read's steps.
        std::string text;
        if (!FReadWholeText(path.c_str(), &text)) {
            printf("read failed\n");
            return 1;
        }
        double t3 = SecondsNow() * 1000.0;
        XmlNode* parsed = XmlParseText(text.c_str(), path.c_str());
        double t4 = SecondsNow() * 1000.0;
        back->Delete();
        double t5 = SecondsNow() * 1000.0;
        if (!parsed) {
            printf("parse failed\n");
            return 1;
        }
        parsed->Delete();
        // The floor of a read on this machine: each fresh page costs a fault, and a read tree takes
        // about four times its file.
        double t6 = SecondsNow() * 1000.0;
        size_t cbTouch = (size_t)cb * 4;
        char* pchTouch = (char*)VirtualAlloc(nullptr, cbTouch, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (pchTouch) {
            for (size_t ib = 0; ib < cbTouch; ib += 4096)
                pchTouch[ib] = 1;
            VirtualFree(pchTouch, 0, MEM_RELEASE);
        }
        msTouch += SecondsNow() * 1000.0 - t6;
        msWrite += t1 - t0;
        msRead += t2 - t1;
        msParse += t4 - t3;
        msFree += t5 - t4;
    }
    double mb = cb / 1048576.0;
    printf("settings file: %.2f MB, %d rounds\n", mb, cRounds);
    printf("write: %.1f ms per file, %.1f MB/s\n", msWrite / cRounds, mb * cRounds / (msWrite / 1000));
    printf("read:  %.1f ms per file, %.1f MB/s\n", msRead / cRounds, mb * cRounds / (msRead / 1000));
    printf("read steps: parse from memory %.1f ms, free the tree %.1f ms per file\n", msParse / cRounds,
           msFree / cRounds);
    printf("fresh memory: first touch of 4x the file's size %.1f ms per file\n", msTouch / cRounds);
    if (argc <= 1)
        DeleteFileA(path.c_str());
    root->Delete();
    return 0;
}
