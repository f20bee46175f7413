/* Tasks and the threads that run them. */
#ifndef CEF_TASK_H_
#define CEF_TASK_H_

#include <stdint.h>

#include "cef/cef_base.h"
#include "cef/cef_export.h"
#include "cef/cef_types.h"

CEF_EXTERN_C_BEGIN

/* A unit of work. `execute` runs once, on the target thread; then the framework releases its
 * reference. */
typedef struct cef_task_t {
  cef_base_ref_counted_t base;
  void(CEF_CALLBACK* execute)(struct cef_task_t* self);
} cef_task_t;

CEF_CHECK_SIZE(cef_task_t, 48);

/*
 * Post `task` to `thread_id` (the argument's reference goes to the framework, also on failure).
 * Tasks for one thread run in the order of their due time on a steady clock, tasks due at the
 * same time in posting order. Returns 1 if the task was queued, 0 if the thread does not run
 * (framework not initialised, shut down, or a thread id this framework lacks).
 */
CEF_EXPORT int cef_post_task(cef_thread_id_t thread_id, cef_task_t* task);
/* As cef_post_task, due `delay_ms` milliseconds from now (a negative delay counts as 0). */
CEF_EXPORT int cef_post_delayed_task(cef_thread_id_t thread_id, cef_task_t* task, int64_t delay_ms);
/* 1 if the calling thread is `thread_id` of the running framework. */
CEF_EXPORT int cef_currently_on(cef_thread_id_t thread_id);

CEF_EXTERN_C_END

#endif /* CEF_TASK_H_ */
