/*
 * Command lines. Switches look like "--name" or "--name=value" (one leading "-" also works);
 * names are compared case-sensitively without their dashes. A lone "--" ends the switches:
 * everything after it is an argument.
 */
#ifndef CEF_COMMAND_LINE_H_
#define CEF_COMMAND_LINE_H_

#include "cef/cef_base.h"
#include "cef/cef_export.h"
#include "cef/cef_string.h"

CEF_EXTERN_C_BEGIN

typedef struct cef_command_line_t {
  cef_base_ref_counted_t base;
  int(CEF_CALLBACK* is_valid)(struct cef_command_line_t* self);
  int(CEF_CALLBACK* is_read_only)(struct cef_command_line_t* self);
  /* Returns an independent, writable copy. */
  struct cef_command_line_t*(CEF_CALLBACK* copy)(struct cef_command_line_t* self);
  /* argv[0] is the program. */
  void(CEF_CALLBACK* init_from_argv)(struct cef_command_line_t* self, int argc,
                                     const char* const* argv);
  /* Splits at white space; double quotes group, and are removed. The first word is the
   * program. */
  void(CEF_CALLBACK* init_from_string)(struct cef_command_line_t* self,
                                       const cef_string_t* command_line);
  void(CEF_CALLBACK* reset)(struct cef_command_line_t* self);
  cef_string_userfree_t(CEF_CALLBACK* get_command_line_string)(struct cef_command_line_t* self);
  cef_string_userfree_t(CEF_CALLBACK* get_program)(struct cef_command_line_t* self);
  void(CEF_CALLBACK* set_program)(struct cef_command_line_t* self, const cef_string_t* program);
  int(CEF_CALLBACK* has_switches)(struct cef_command_line_t* self);
  int(CEF_CALLBACK* has_switch)(struct cef_command_line_t* self, const cef_string_t* name);
  /* NULL when the switch is absent; an empty string when it has no value. */
  cef_string_userfree_t(CEF_CALLBACK* get_switch_value)(struct cef_command_line_t* self,
                                                        const cef_string_t* name);
  void(CEF_CALLBACK* append_switch)(struct cef_command_line_t* self, const cef_string_t* name);
  void(CEF_CALLBACK* append_switch_with_value)(struct cef_command_line_t* self,
                                               const cef_string_t* name, const cef_string_t* value);
  int(CEF_CALLBACK* has_arguments)(struct cef_command_line_t* self);
  void(CEF_CALLBACK* append_argument)(struct cef_command_line_t* self,
                                      const cef_string_t* argument);
} cef_command_line_t;

/* A new, empty, writable command line; NULL if none can be made. */
CEF_EXPORT cef_command_line_t* cef_command_line_create(void);

/* The browser process's command line (read-only); NULL before cef_initialize. */
CEF_EXPORT cef_command_line_t* cef_command_line_get_global(void);

CEF_EXTERN_C_END

#endif /* CEF_COMMAND_LINE_H_ */
