/* The whole C API subset. */
#ifndef CEF_CAPI_H_
#define CEF_CAPI_H_

#include "cef/cef_app.h"
#include "cef/cef_base.h"
#include "cef/cef_browser.h"
#include "cef/cef_callback.h"
#include "cef/cef_client.h"
#include "cef/cef_command_line.h"
#include "cef/cef_export.h"
#include "cef/cef_image.h"
#include "cef/cef_life_span_handler.h"
#include "cef/cef_request.h"
#include "cef/cef_request_context.h"
#include "cef/cef_request_handler.h"
#include "cef/cef_resource_request_handler.h"
#include "cef/cef_response.h"
#include "cef/cef_settings.h"
#include "cef/cef_ssl.h"
#include "cef/cef_string.h"
#include "cef/cef_task.h"
#include "cef/cef_types.h"
#include "cef/cef_values.h"
#include "cef/cef_version.h"
#include "cef/cef_view.h"
#include "cef/cef_view_delegate.h"

#endif /* CEF_CAPI_H_ */
