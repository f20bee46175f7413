/* Version of the C API these headers describe. */
#ifndef CEF_VERSION_H_
#define CEF_VERSION_H_

#include "cef/cef_export.h"

#define CEF_VERSION "151.3.17+gf059e67+chromium-151.0.7922.138"
#define CEF_VERSION_MAJOR 151
#define CEF_VERSION_MINOR 3
#define CEF_VERSION_PATCH 17
#define CEF_COMMIT_HASH "f059e67"
#define CHROME_VERSION_MAJOR 151
#define CHROME_VERSION_MINOR 0
#define CHROME_VERSION_BUILD 7922
#define CHROME_VERSION_PATCH 138

#define CEF_API_VERSION 15101

/* Entries of cef_api_hash. */
#define CEF_API_HASH_PLATFORM 0
#define CEF_API_HASH_UNIVERSAL 1
#define CEF_API_HASH_COMMIT 2

CEF_EXTERN_C_BEGIN

/*
 * Fixes the API version for the process; must be the first call into the framework. Returns a
 * static hash text for `entry` (never NULL; empty for an unknown entry).
 */
CEF_EXPORT const char* cef_api_hash(int version, int entry);

/* The version fixed by the first cef_api_hash call, or 0 before it. */
CEF_EXPORT int cef_api_version(void);

CEF_EXTERN_C_END

#endif /* CEF_VERSION_H_ */
