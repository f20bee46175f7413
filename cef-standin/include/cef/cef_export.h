/* Linkage and calling-convention macros shared by every header of the C API. */
#ifndef CEF_EXPORT_H_
#define CEF_EXPORT_H_

#if defined(_WIN32)
#define CEF_CALLBACK __stdcall
#if defined(CEF_BUILDING_LIBRARY)
#define CEF_EXPORT __declspec(dllexport)
#else
#define CEF_EXPORT __declspec(dllimport)
#endif
#else
#define CEF_CALLBACK
#define CEF_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define CEF_EXTERN_C_BEGIN extern "C" {
#define CEF_EXTERN_C_END }
#else
#define CEF_EXTERN_C_BEGIN
#define CEF_EXTERN_C_END
#endif

/* Layout checks hold for 64-bit targets, where the sizes are part of the contract. */
#if defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 8
#define CEF_LAYOUT_IS_64BIT 1
#elif defined(_WIN64)
#define CEF_LAYOUT_IS_64BIT 1
#else
#define CEF_LAYOUT_IS_64BIT 0
#endif

#ifdef __cplusplus
#define CEF_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define CEF_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#if CEF_LAYOUT_IS_64BIT
#define CEF_CHECK_SIZE(type, bytes) \
  CEF_STATIC_ASSERT(sizeof(type) == (bytes), #type " must be " #bytes " bytes")
#else
#define CEF_CHECK_SIZE(type, bytes) CEF_STATIC_ASSERT(1, "")
#endif

#endif /* CEF_EXPORT_H_ */
