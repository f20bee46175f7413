/*
 * What the stand-in library exports: the framework's C API functions it defines and its own
 * test-control functions, nothing else (no runtime, no library it links).
 */
#ifndef VT_STANDIN_EXPORT_H_
#define VT_STANDIN_EXPORT_H_

#if defined(VT_STANDIN_BUILDING)
#if defined(_WIN32)
#define VT_STANDIN_API __declspec(dllexport)
#else
#define VT_STANDIN_API __attribute__((visibility("default")))
#endif
#elif defined(_WIN32)
#define VT_STANDIN_API __declspec(dllimport)
#else
#define VT_STANDIN_API
#endif

#endif /* VT_STANDIN_EXPORT_H_ */
