/* Value containers and inter-process messages. */
#ifndef CEF_VALUES_H_
#define CEF_VALUES_H_

#include <stddef.h>

#include "cef/cef_base.h"
#include "cef/cef_export.h"
#include "cef/cef_string.h"

CEF_EXTERN_C_BEGIN

typedef struct cef_dictionary_value_t {
  /* Putting the reference-counted base first places it at offset zero, so a dictionary pointer can
     be handled as a cef_base_ref_counted_t pointer when taking or dropping references. */
  cef_base_ref_counted_t base;
  int(CEF_CALLBACK* is_valid)(struct cef_dictionary_value_t* self);
  size_t(CEF_CALLBACK* get_size)(struct cef_dictionary_value_t* self);
  int(CEF_CALLBACK* has_key)(struct cef_dictionary_value_t* self, const cef_string_t* key);
  /* The returned cef_string_userfree_t belongs to the caller, who must free it; the key is passed
     through a const pointer and is not modified. */
  cef_string_userfree_t(CEF_CALLBACK* get_string)(struct cef_dictionary_value_t* self,
                                                  const cef_string_t* key);
  int(CEF_CALLBACK* set_string)(struct cef_dictionary_value_t* self, const cef_string_t* key,
                                const cef_string_t* value);
} cef_dictionary_value_t;

typedef struct cef_process_message_t {
  /* Like the dictionary, the message starts with the ref-counted base, so the same reference
     handling applies to it. */
  cef_base_ref_counted_t base;
  int(CEF_CALLBACK* is_valid)(struct cef_process_message_t* self);
  cef_string_userfree_t(CEF_CALLBACK* get_name)(struct cef_process_message_t* self);
} cef_process_message_t;

CEF_EXPORT cef_dictionary_value_t* cef_dictionary_value_create(void);

CEF_EXTERN_C_END

#endif /* CEF_VALUES_H_ */
