// desk.h: what the idle pass asks of the docking desktop and its panels: their updates, the
// window tabs, the layout save and the Clip Window's step. No panel, tab bar or layout exists
// yet, so each has nothing to do. UI thread only.
#pragma once

// The panels' updates in priority order; fStopAtInput gives the processor back at input.
void UpdatePanels(int fForce, int fStopAtInput);
// Rebuilds the window tabs when stale (fForce: always).
void RefreshWindowTabs(int fForce, int fFlag);
// Saves the panel layout when it changed.
void SaveLayoutIfChanged();
// The Clip Window's idle step.
void ClipPalIdleStep();
// True when the keyboard focus is inside a docking panel.
bool FFocusInPanel();
