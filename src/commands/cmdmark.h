// cmdmark.h: following source links (Jump To Link, Go To First, Next and Previous Link), the
// memory of the link document being walked, and the Selection History dialog over the
// navigation history. UI thread only.
#pragma once
#include <string>
#include <vector>

struct Doc;

constexpr int cmdGoToNextLink = 46;
constexpr int cmdGoToFirstLink = 47;
constexpr int cmdJumpToLink = 84;
constexpr int cmdSelectionHistory = 85;
constexpr int cmdGoToPrevLink = 405;

// The link document (the one whose links are walked); the former one comes back.
Doc* SetSourceLinkDoc(Doc* pdoc);
void SetSourceLinkLabel(const char* szLabel);   // cut to 255 bytes
Doc* GetSourceLinkDoc();
const char* SzSourceLinkLabel();
// A document going away stops being the link document.
void ForgetSourceLinkDoc(Doc* pdoc);
void ReportNoLinks();   // "No links." and a beep

// Shows both ends of a followed link side by side (a window option; off unless set).
void SetShowBothLinkEnds(bool f);

// Go To Next Link (46), Go To First Link (47), Go To Previous Link (405): 0, 1 or 2.
int GoToLinkCmd(int icmd);

// ---- Selection History ----
struct SelHistoryRow {
    std::string text;   // "<symbol> in <title>  Line <n>" or "<title>  Line <n>"
    Doc* pdoc;
    int  ln, ich;       // the history mark's place
    int  tt;            // the containing symbol's type, -1 outside any symbol
};
// The rows of the navigation history whose marks still exist, runs in one symbol merged; false
// when the list cannot be built.
bool FSelectionHistoryRows(std::vector<SelHistoryRow>* prows);
constexpr int selHistoryListKey = 21;   // the dialog's list

int LinkCmd(int icmd);
