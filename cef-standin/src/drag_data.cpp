/*
 * Serves the C table of drag data that holds only files. The path list is fixed at construction,
 * and clone copies it into a new DragData. The yes/no/none slots answer every question about
 * links, fragments and images with a fixed 0, 1 or null. The two list slots append to the host's
 * list and return 1 only when there is at least one path.
 */
#include "drag_data.h"

#include "string_list.h"
#include "utf.h"

namespace vt::standin {
namespace {

// The name of the file at `path`, after its last separator ('/', or '\' as Windows writes it).
std::string file_name_of(const std::string& path) {
  // Example: "C:\dir/a.txt" splits after the '/', giving "a.txt". A path with no separator is
  // returned whole, and one ending in a separator gives an empty name.
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void append(cef_string_list_t list, const std::string& utf8) {
  // Converts the UTF-8 text into a CEF string that lives until the list append has copied it.
  const ScopedString text(utf8);
  cef_string_list_append(list, text.get());
}

}  // namespace

struct DragData::Slots {
  static DragData* self(cef_drag_data_t* c) { return object_of<DragData>(c); }

  static cef_drag_data_t* CEF_CALLBACK clone(cef_drag_data_t* c) {
    // The clone is a new object built from a copy of the paths and handed to the host through
    // to_host.
    return to_host(make<DragData>(self(c)->file_paths_));
  }
  static int CEF_CALLBACK yes(cef_drag_data_t* c) {
    self(c);
    return 1;
  }
  static int CEF_CALLBACK no(cef_drag_data_t* c) {
    self(c);
    return 0;
  }
  static cef_string_userfree_t CEF_CALLBACK none(cef_drag_data_t* c) {
    self(c);
    return nullptr;
  }
  static int CEF_CALLBACK get_file_names(cef_drag_data_t* c, cef_string_list_t names) {
    DragData* data = self(c);
    for (const std::string& path : data->file_paths_) {
      append(names, file_name_of(path));
    }
    // With no paths the loop appends nothing and 0 is returned.
    return data->file_paths_.empty() ? 0 : 1;
  }
  static int CEF_CALLBACK get_file_paths(cef_drag_data_t* c, cef_string_list_t paths) {
    DragData* data = self(c);
    for (const std::string& path : data->file_paths_) {
      append(paths, path);
    }
    return data->file_paths_.empty() ? 0 : 1;
  }
  static cef_image_t* CEF_CALLBACK get_image(cef_drag_data_t* c) {
    self(c);
    return nullptr;
  }
};

DragData::DragData(std::vector<std::string> file_paths)
    : Object(kKind, &c_), file_paths_(std::move(file_paths)) {
  install_base(&c_.base, sizeof(c_));
  c_.clone = &Slots::clone;
  c_.is_read_only = &Slots::yes;
  c_.is_link = &Slots::no;
  c_.is_fragment = &Slots::no;
  c_.is_file = &Slots::yes;
  c_.get_link_url = &Slots::none;
  c_.get_link_title = &Slots::none;
  c_.get_link_metadata = &Slots::none;
  c_.get_fragment_text = &Slots::none;
  c_.get_fragment_html = &Slots::none;
  c_.get_fragment_base_url = &Slots::none;
  // get_file_name answers null even though is_file says yes; only the plural slots give names.
  c_.get_file_name = &Slots::none;
  c_.get_file_names = &Slots::get_file_names;
  c_.get_file_paths = &Slots::get_file_paths;
  c_.get_image = &Slots::get_image;
  c_.has_image = &Slots::no;
}

}  // namespace vt::standin
