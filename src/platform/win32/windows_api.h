// The Windows API for the Win32 backend, without the parts that clash with standard C++
// (min/max macros) or that the backend never uses.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
