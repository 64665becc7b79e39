// poptools.h: the PopTools mini toolbar as the idle pass sees it. The bar itself comes later; it
// is never shown until then. UI thread only.
#pragma once

struct PopTools {
    // The idle step: shows, moves, fades or hides the bar for the current selection.
    static void Update();
};
