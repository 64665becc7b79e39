// lbsearch.h: the list boxes' find-in-list pattern, kept between uses and saved as one section of
// the workspace file (300 bytes, a C string).
#pragma once

constexpr int cbListSearchPattern = 300;
extern char ListSearchPattern[cbListSearchPattern];
