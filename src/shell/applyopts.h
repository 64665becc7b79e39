// applyopts.h: the display options the toolkit takes when the options are applied. UI thread only.
#pragma once
#include <cstdint>

// Options of the display, with their defaults.
struct DisplayOptions {
    int32_t SmoothScrolling = 1;          // "Smooth scrolling windows"
    int32_t AccelerateSmoothScroll = 1;   // "Accelerate smooth scrolling when paging quickly"
    int32_t Animations = 1;
    int32_t Gradients = 1;
    int32_t SmallerLineHeights = 0;       // "Smaller line heights (reduces font leading)"
    unsigned char chSpaceRef = '2';       // reference characters of the monospace layout
    unsigned char chDelimiterRef = '2';
};

DisplayOptions& DisplayOpts();
// Hands the display options to the drawing layer and the font cache.
void ApplyOptions();
