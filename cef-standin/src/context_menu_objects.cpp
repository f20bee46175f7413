/*
 * Builds the two objects a context-menu handler receives besides the menu. Each fills its C
 * struct's function slots with static Slots functions, and these map the C pointer back to the
 * owning object through object_of. The params object answers with fixed values for an editable
 * page field, except the page and frame URLs, which both return the stored URL. The run callback
 * turns the host's cont or cancel into a single answer delivered to the done function through
 * OneAnswer.
 */
#include "context_menu_objects.h"

#include <fmt/core.h>

#include "records.h"
#include "threads.h"
#include "utf.h"

namespace vt::standin {

struct ContextMenuParams::Slots {
  // Every slot calls self even when it ignores the object, so each call goes through object_of.
  static ContextMenuParams* self(cef_context_menu_params_t* c) {
    return object_of<ContextMenuParams>(c);
  }

  static int CEF_CALLBACK get_coord(cef_context_menu_params_t* c) {
    self(c);
    // Both x and y are 10.
    return 10;
  }
  static cef_context_menu_type_flags_t CEF_CALLBACK get_type_flags(cef_context_menu_params_t* c) {
    self(c);
    // Page and editable together describe a menu opened on an editable field.
    return static_cast<cef_context_menu_type_flags_t>(CM_TYPEFLAG_PAGE | CM_TYPEFLAG_EDITABLE);
  }
  static cef_string_userfree_t CEF_CALLBACK get_none(cef_context_menu_params_t* c) {
    self(c);
    return nullptr;
  }
  static cef_string_userfree_t CEF_CALLBACK get_page_url(cef_context_menu_params_t* c) {
    // Returns a fresh userfree copy of the URL, which the host frees.
    return make_userfree(self(c)->page_url_);
  }
  static int CEF_CALLBACK no(cef_context_menu_params_t* c) {
    self(c);
    return 0;
  }
  static int CEF_CALLBACK yes(cef_context_menu_params_t* c) {
    self(c);
    return 1;
  }
  static cef_context_menu_media_type_t CEF_CALLBACK get_media_type(cef_context_menu_params_t* c) {
    self(c);
    return CM_MEDIATYPE_NONE;
  }
  static cef_context_menu_edit_state_flags_t CEF_CALLBACK
  get_edit_state_flags(cef_context_menu_params_t* c) {
    self(c);
    // Every edit action is offered, matching an editable field.
    return static_cast<cef_context_menu_edit_state_flags_t>(
        CM_EDITFLAG_CAN_UNDO | CM_EDITFLAG_CAN_REDO | CM_EDITFLAG_CAN_CUT | CM_EDITFLAG_CAN_COPY |
        CM_EDITFLAG_CAN_PASTE | CM_EDITFLAG_CAN_DELETE | CM_EDITFLAG_CAN_SELECT_ALL);
  }
};

ContextMenuParams::ContextMenuParams(std::string page_url)
    : Object(kKind, &c_), page_url_(std::move(page_url)) {
  // The base is installed with the struct's size before the slots are filled.
  install_base(&c_.base, sizeof(c_));
  c_.get_xcoord = &Slots::get_coord;
  c_.get_ycoord = &Slots::get_coord;
  c_.get_type_flags = &Slots::get_type_flags;
  c_.get_link_url = &Slots::get_none;
  c_.get_unfiltered_link_url = &Slots::get_none;
  c_.get_source_url = &Slots::get_none;
  c_.has_image_contents = &Slots::no;
  c_.get_title_text = &Slots::get_none;
  c_.get_page_url = &Slots::get_page_url;
  // The frame URL is the page URL: the page is treated as having a single frame.
  c_.get_frame_url = &Slots::get_page_url;
  c_.get_media_type = &Slots::get_media_type;
  c_.get_selection_text = &Slots::get_none;
  c_.get_misspelled_word = &Slots::get_none;
  c_.is_editable = &Slots::yes;
  c_.is_spell_check_enabled = &Slots::no;
  c_.get_edit_state_flags = &Slots::get_edit_state_flags;
  c_.is_custom_menu = &Slots::no;
}

// A call off the UI thread is reported but still served; the loan check runs first.
void ContextMenuParams::check_slot_call() {
  loan_.check(*this);
  if (!currently_on(TID_UI)) {
    report_fault(fmt::format("call on {} #{} off the UI thread", kind(), id()));
  }
}

struct RunContextMenuCallback::Slots {
  // The chosen command id is passed on; the event flags are ignored.
  static void CEF_CALLBACK cont(cef_run_context_menu_callback_t* c, int command_id,
                                cef_event_flags_t) {
    RunContextMenuCallback* callback = object_of<RunContextMenuCallback>(c);
    callback->answer_.give(*callback, command_id);
  }
  static void CEF_CALLBACK cancel(cef_run_context_menu_callback_t* c) {
    RunContextMenuCallback* callback = object_of<RunContextMenuCallback>(c);
    callback->answer_.give(*callback, std::nullopt);
  }
};

RunContextMenuCallback::RunContextMenuCallback(
    std::move_only_function<void(std::optional<int>)> done)
    : Object(kKind, &c_), answer_(std::move(done), std::nullopt) {
  install_base(&c_.base, sizeof(c_));
  c_.cont = &Slots::cont;
  c_.cancel = &Slots::cancel;
}

}  // namespace vt::standin
