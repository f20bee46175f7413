// An in-memory file system behind DirectoryAccess that can swap a folder for a link between
// any two steps of the code under test, and records every object that code reached.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "os/directory_access.h"

namespace vt::os::testing {

class FakeDirectories final : public DirectoryAccess {
 public:
  using Id = std::size_t;
  struct Node {
    EntryKind kind = EntryKind::directory;
    std::map<std::string, Id> children;
    std::string link_target;  // a link's target path, from the root
    bool foreign = false;     // owned or writable by someone else
  };

  FakeDirectories() { nodes_.push_back({}); }

  // Test set-up, by '/'-separated paths from the root.
  Id make(const std::string& path, EntryKind kind = EntryKind::directory,
          const std::string& link_target = {}) {
    auto [parent, name] = split(path);
    const Id id = nodes_.size();
    nodes_.push_back({kind, {}, link_target, false});
    nodes_[find(parent)].children[name] = id;
    return id;
  }
  // The object at `path` without following the last component; npos when there is none.
  Id find(const std::string& path) const {
    Id at = 0;
    std::size_t start = 0;
    while (start < path.size()) {
      const std::size_t end = std::min(path.find('/', start), path.size());
      const std::string name = path.substr(start, end - start);
      start = end + 1;
      if (name.empty())
        continue;
      const auto& children = nodes_[at].children;
      const auto child = children.find(name);
      if (child == children.end())
        return npos;
      at = child->second;
      if (nodes_[at].kind == EntryKind::link && start < path.size())
        at = find(nodes_[at].link_target);  // the system follows links on the way
      if (at == npos)
        return npos;
    }
    return at;
  }
  // Puts a link to `target` where `path` is; what was there lives on only in open handles.
  void swap_for_link(const std::string& path, const std::string& target) {
    auto [parent, name] = split(path);
    const Id id = nodes_.size();
    nodes_.push_back({EntryKind::link, {}, target, false});
    nodes_[find(parent)].children[name] = id;
  }
  Node& node(Id id) { return nodes_[id]; }
  // Every object the code under test opened, listed, changed or removed.
  const std::set<Id>& reached() const { return reached_; }
  std::size_t open_handles() const { return handles_.size(); }

  // Runs before every operation, with the number of operations done so far.
  std::function<void(std::size_t step)> before_step;

  static constexpr Id npos = static_cast<Id>(-1);

  vt::expected<Opened, std::error_code> open(const std::filesystem::path& path) override {
    step();
    Id id = find(path.generic_string());
    while (id != npos && nodes_[id].kind == EntryKind::link)
      id = find(nodes_[id].link_target);
    if (id == npos)
      return vt::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
    return hand_out(id);
  }
  vt::expected<Opened, std::error_code> open_at(Handle dir,
                                                const std::filesystem::path& name) override {
    step();
    const auto& children = nodes_[handles_.at(dir)].children;
    const auto child = children.find(name.string());
    if (child == children.end())
      return vt::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
    return hand_out(child->second);
  }
  vt::expected<Opened, std::error_code> create_at(Handle dir,
                                                  const std::filesystem::path& name) override {
    step();
    auto& children = nodes_[handles_.at(dir)].children;
    if (children.contains(name.string()))
      return vt::unexpected(std::make_error_code(std::errc::file_exists));
    const Id id = nodes_.size();
    nodes_.push_back({});
    nodes_[handles_.at(dir)].children[name.string()] = id;
    return hand_out(id);
  }
  vt::expected<Opened, std::error_code> create_held_at(Handle dir,
                                                       const std::filesystem::path& name) override {
    auto created = create_at(dir, name);
    if (created)
      holding_.insert(created->handle);
    return created;
  }
  vt::expected<Opened, std::error_code> claim_at(Handle dir,
                                                 const std::filesystem::path& name) override {
    auto opened = open_at(dir, name);
    if (!opened || opened->kind != EntryKind::directory)
      return opened;
    const Id id = handles_.at(opened->handle);
    for (const Handle holder : holding_) {
      if (handles_.at(holder) == id) {
        close(opened->handle);
        return vt::unexpected(std::make_error_code(std::errc::device_or_resource_busy));
      }
    }
    return opened;
  }
  std::error_code lock_exclusive(Handle /*dir*/) override {
    step();
    return {};  // one process: nobody to wait for
  }
  // Holds the directory at `path` as another process's create_held_at would.
  void hold(const std::string& path) {
    const Handle handle = next_handle_++;
    handles_[handle] = find(path);
    holding_.insert(handle);
  }
  vt::expected<std::optional<std::string>, std::error_code> take_back(Handle dir) override {
    step();
    Node& folder = nodes_[handles_.at(dir)];
    if (!folder.foreign)
      return std::optional<std::string>();
    folder.foreign = false;
    return std::optional<std::string>("owned by someone else");
  }
  vt::expected<std::vector<Listed>, std::error_code> list(Handle dir) override {
    step();
    const Id id = handles_.at(dir);
    reached_.insert(id);
    std::vector<Listed> names;
    for (const auto& [name, child] : nodes_[id].children)
      names.emplace_back(std::filesystem::path(name));
    return names;
  }
  std::error_code remove(Handle dir, const std::filesystem::path& name,
                         const Opened& opened) override {
    step();
    auto& children = nodes_[handles_.at(dir)].children;
    const auto child = children.find(name.string());
    if (child == children.end())
      return std::make_error_code(std::errc::no_such_file_or_directory);
    if (child->second != handles_.at(opened.handle))
      return std::make_error_code(std::errc::device_or_resource_busy);
    if (!nodes_[child->second].children.empty())
      return std::make_error_code(std::errc::directory_not_empty);
    reached_.insert(child->second);
    children.erase(child);
    return {};
  }
  void close(Handle handle) override {
    handles_.erase(handle);
    holding_.erase(handle);
  }

 private:
  static std::pair<std::string, std::string> split(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
      return {"", path};
    return {path.substr(0, slash), path.substr(slash + 1)};
  }
  void step() {
    if (before_step)
      before_step(steps_);
    ++steps_;
  }
  Opened hand_out(Id id) {
    reached_.insert(id);
    const Handle handle = next_handle_++;
    handles_[handle] = id;
    return {handle, nodes_[id].kind};
  }

  std::vector<Node> nodes_;
  std::map<Handle, Id> handles_;
  std::set<Handle> holding_;  // handles of held directories
  std::set<Id> reached_;
  Handle next_handle_ = 1;
  std::size_t steps_ = 0;
};

}  // namespace vt::os::testing
