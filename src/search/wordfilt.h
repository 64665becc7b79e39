// wordfilt.h: the word filter, two bit arrays that tell a keyword search which words are
// certainly not noise. A word's hash picks one bit in each array: the low 16 bits in the first,
// the high 16 bits in the second, each taken modulo the array's bit count.
#pragma once
#include <cstdint>

struct Stl;

constexpr int cbWordFilter = 2024;
constexpr int cbWordFilterHalf = cbWordFilter / 2;
constexpr uint32_t cBitsWordFilterHalf = cbWordFilterHalf * 8;

// The hash of a word for the filter (ASCII case ignored); never -1.
uint32_t WordFilterHash(const char* pch, int cch);
// Sets the two bits of every word of the list.
void AddWordsToFilter(uint8_t* rgbFilter, const Stl* stl);
void AddWordToFilter(uint8_t* rgbFilter, const char* sz);
// Both bits of the hash set; true for the hash -1.
bool FWordFilterHas(const uint8_t* rgbFilter, uint32_t hash);
