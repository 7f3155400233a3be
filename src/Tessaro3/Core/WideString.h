#pragma once
// 16-bit (UTF-16) text functions for on-screen texts, profiles and menus.
// Destinations are not bounded: every caller passes a buffer large enough
// for its longest text.
//
// Both formatters keep the meaning these texts were written with: %s takes a
// 16-bit text (const char16_t*), %S an 8-bit text (const char*) widened byte
// by byte; %c a 16-bit character; %d %i %o %u %x %X take a 32-bit int and
// %e %E %f %g %G a double, with flags, width and precision as printf has them
// (a '*' width or precision takes an int). %n and %p write nothing. Both
// return 0.

#include <cstdarg>
#include <cstddef>

size_t WideStrLen(const char16_t* text);
char16_t* WideStrCpy(char16_t* destination, const char16_t* source);
// Each byte becomes the character of the same value (0..255).
void WideFromAnsi(char16_t* destination, const char* source);
// Each character becomes its low byte.
void AnsiFromWide(char* destination, const char16_t* source);
void WideStrCat(char16_t* destination, const char16_t* source);
// Appends the 8-bit text widened as WideFromAnsi does.
void WideStrCatAnsi(char16_t* destination, const char* source);

int WideVSprintfA(char16_t* destination, const char* format, va_list args);
int WideSprintfA(char16_t* destination, const char* format, ...);
// In this form a %s argument below 0xFFFF (null included) ends the output.
int WideVSprintf(char16_t* destination, const char16_t* format, va_list args);
int WideSprintf(char16_t* destination, const char16_t* format, ...);
// The same, writing at most size characters with the terminator.
int WideVSnprintf(char16_t* destination, size_t size, const char16_t* format, va_list args);

// 0 when equal with a..z taken as A..Z, else -1 or 1.
int WideStrCmpI(const char16_t* a, const char16_t* b);
