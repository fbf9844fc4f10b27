// OV_API marks what the public headers declare: on ELF systems the engine is built with hidden
// visibility, so these are the only names the installed libraries give a program to link to.
#pragma once

#if defined(__GNUC__) && !defined(_WIN32)
#define OV_API __attribute__((visibility("default")))
#else
#define OV_API
#endif
