/*
 * The desktop model the stand-in's windows live on, as plain C: what the host's OS layer asks
 * where a real system would answer GetForegroundWindow / GetWindowThreadProcessId.
 */
#ifndef VT_STANDIN_DESKTOP_H_
#define VT_STANDIN_DESKTOP_H_

#include <stdint.h>

#include "standin/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The window holding the foreground, or 0 when none does. Any thread. */
VT_STANDIN_API uint64_t vt_standin_foreground_window(void);

/* The process that owns `window`, or 0 for an unknown window. Any thread. */
VT_STANDIN_API uint32_t vt_standin_window_process_id(uint64_t window);

#ifdef __cplusplus
}
#endif

#endif /* VT_STANDIN_DESKTOP_H_ */
