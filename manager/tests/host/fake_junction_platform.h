// An in-memory file system and shell for JunctionManager: folders, files, junctions and
// junc.conf, with failures that a test can inject per operation and path, and a log of
// every shell call in order.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "junction/junction_platform.h"

class FakeJunctionPlatform : public junction::JunctionPlatform {
 public:
  struct Node {
    uint32_t attributes = junction::kAttributeDirectory;
    std::wstring target;   // junctions only
    std::string content;   // files only
  };
  static constexpr uint32_t kFile = 0x80;

  // ---- setting up and inspecting ----
  void AddFolder(const std::wstring& path) { nodes[Trim(path)] = Node{}; }
  void AddFile(const std::wstring& path, const std::string& content) {
    nodes[Trim(path)] = Node{kFile, L"", content};
  }
  void AddJunction(const std::wstring& path, const std::wstring& target) {
    nodes[Trim(path)] = Node{junction::kAttributeDirectory | junction::kAttributeReparsePoint, target, ""};
  }
  bool Exists(const std::wstring& path) const { return nodes.count(Trim(path)) != 0; }
  bool IsPlainFolder(const std::wstring& path) const {
    const auto it = nodes.find(Trim(path));
    return it != nodes.end() && it->second.attributes == junction::kAttributeDirectory;
  }
  // The content of a file, read through any junction on its path as the system would.
  std::string FileContent(const std::wstring& path) const {
    std::wstring real = Trim(path);
    for (const auto& [at, node] : nodes) {
      if ((node.attributes & junction::kAttributeReparsePoint) && other_reparse_points.count(at) == 0 &&
          Inside(real, at)) {
        real = Trim(node.target) + real.substr(at.size());
      }
    }
    const auto it = nodes.find(real);
    return it == nodes.end() ? "<missing>" : it->second.content;
  }
  // Fails the next calls of `op` ("copy", "rename", "delete", "junction", "unjunction") whose from path
  // is `path`, with `code`.
  void Fail(const std::string& op, const std::wstring& path, int code) { failures[{op, Trim(path)}] = code; }
  // A copy from `path` that fails with `code` after it made the destination folder and
  // copied the first of its files (a full disk, a file in use, Cancel pressed half-way).
  void FailCopyPartway(const std::wstring& path, int code) {
    Fail("copy", path, code);
    partway.insert(Trim(path));
  }

  // ---- the seam ----
  int ShellFileOperation(unsigned operation, const std::wstring& from, const std::wstring& to) override {
    const std::string op = operation == junction::kFoCopy     ? "copy"
                           : operation == junction::kFoRename ? "rename"
                           : operation == junction::kFoDelete ? "delete"
                                                              : "?";
    calls.push_back(Narrow(op) + L" " + from + (to.empty() ? L"" : L" -> " + to));
    if (during_shell) during_shell();
    if (const int code = Injected(op, from)) {
      if (op == "copy" && partway.count(Trim(from)) != 0) CopyPartway(from, to);
      return code;
    }
    if (operation == junction::kFoCopy) return Copy(from, to);
    if (operation == junction::kFoRename) return Rename(from, to);
    if (operation == junction::kFoDelete) return Delete(from);
    return 1;
  }

  int MakeJunction(const std::wstring& source, const std::wstring& target) override {
    calls.push_back(L"junction " + source + L" -> " + target);
    if (const int code = Injected("junction", source)) return code;
    if (Exists(source)) return 183;
    AddJunction(source, target);
    return 0;
  }

  int RemoveJunction(const std::wstring& path) override {
    calls.push_back(L"unjunction " + path);
    if (const int code = Injected("unjunction", path)) return code;
    const auto it = nodes.find(Trim(path));
    if (it == nodes.end()) return 2;
    if ((it->second.attributes & junction::kAttributeReparsePoint) == 0) return 4390;
    nodes.erase(it);  // the junction alone; its target is not followed
    return 0;
  }

  std::wstring JunctionTarget(const std::wstring& path) override {
    const auto it = nodes.find(Trim(path));
    if (it == nodes.end() || (it->second.attributes & junction::kAttributeReparsePoint) == 0) return L"";
    return Trim(it->second.target);
  }

  // Every reparse point here is a junction, unless marked as another kind.
  bool IsLink(const std::wstring& path) override {
    const auto it = nodes.find(Trim(path));
    return it != nodes.end() && (it->second.attributes & junction::kAttributeReparsePoint) != 0 &&
           other_reparse_points.count(Trim(path)) == 0;
  }

  uint32_t GetAttributes(const std::wstring& path) override {
    const auto it = nodes.find(Trim(path));
    return it == nodes.end() ? junction::kInvalidAttributes : it->second.attributes;
  }
  bool SetAttributes(const std::wstring& path, uint32_t attributes) override {
    const auto it = nodes.find(Trim(path));
    if (it == nodes.end()) return false;
    it->second.attributes = attributes;
    return true;
  }
  bool CreateFolder(const std::wstring& path) override {
    if (Exists(path)) return false;
    AddFolder(path);
    return true;
  }
  std::wstring AppDataFolder() override { return L"C:\\Users\\user1\\AppData\\Roaming"; }

  bool ReadFileBytes(const std::wstring& path, std::string& bytes) override {
    if (fail_read) return false;
    const auto it = files.find(path);
    if (it == files.end()) return false;
    bytes = it->second;
    return true;
  }
  bool WriteFileBytes(const std::wstring& path, const std::string& bytes, bool append) override {
    if (append ? fail_append : fail_write) return false;
    if (!append && fail_write_after_truncate) {
      files[path].clear();  // opened and truncated, then the disk was full
      return false;
    }
    if (append) {
      files[path] += bytes;
    } else {
      files[path] = bytes;
    }
    return true;
  }

  bool MoveFileOver(const std::wstring& from, const std::wstring& to) override {
    if (fail_replace) return false;
    const auto it = files.find(from);
    if (it == files.end()) return false;
    files[to] = it->second;
    files.erase(from);
    return true;
  }

  uint32_t Random() override {
    if (random_values.empty()) return next_random++;
    const uint32_t value = random_values.front();
    random_values.pop_front();
    return value;
  }

  std::map<std::wstring, Node> nodes{{L"C:", Node{}}, {L"R:", Node{}}, {L"S:", Node{}}};
  std::map<std::wstring, std::string> files;  // junc.conf and its kin, by exact path
  std::map<std::tuple<std::string, std::wstring>, int> failures;
  std::set<std::wstring> partway;
  // Reparse points that are no links (a cloud file's placeholder folder, say).
  std::set<std::wstring> other_reparse_points;
  std::vector<std::wstring> calls;
  std::deque<uint32_t> random_values;
  uint32_t next_random = 0;
  bool fail_read = false;
  bool fail_write = false;
  bool fail_append = false;
  bool fail_write_after_truncate = false;
  bool fail_replace = false;
  // Called at every shell operation before it runs: a test re-enters the manager here as a
  // click delivered while the shell pumps messages would.
  std::function<void()> during_shell;

 private:
  static std::wstring Trim(std::wstring path) {
    while (path.size() > 2 && path.back() == L'\\') path.pop_back();
    return path;
  }
  static std::wstring Narrow(const std::string& text) { return std::wstring(text.begin(), text.end()); }
  static bool Inside(const std::wstring& path, const std::wstring& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == L'\\';
  }

  int Injected(const std::string& op, const std::wstring& from) {
    const auto it = failures.find({op, Trim(from)});
    return it == failures.end() ? 0 : it->second;
  }

  // The subtree at `from` (the node itself under the key "") with keys relative to it; a
  // junction is followed to its target, as the shell reads through it.
  std::vector<std::pair<std::wstring, Node>> Subtree(const std::wstring& from) const {
    std::wstring real = Trim(from);
    const auto top = nodes.find(real);
    std::vector<std::pair<std::wstring, Node>> out;
    if (top == nodes.end()) return out;
    Node root = top->second;
    if ((root.attributes & junction::kAttributeReparsePoint) && other_reparse_points.count(real) == 0) {
      real = Trim(root.target);
      root = Node{};
    }
    // A copy of another kind of reparse point (a placeholder) is a plain folder.
    root.attributes &= ~junction::kAttributeReparsePoint;
    out.emplace_back(L"", root);
    for (const auto& [path, node] : nodes) {
      if (Inside(path, real)) out.emplace_back(path.substr(real.size()), node);
    }
    return out;
  }

  int Copy(const std::wstring& from, const std::wstring& to) {
    const std::wstring all = L"\\*.*";
    if (from.size() > all.size() && from.compare(from.size() - all.size(), all.size(), all) == 0) {
      const std::wstring folder = from.substr(0, from.size() - all.size());
      if (!Exists(folder) || !Exists(to)) return 2;
      for (const auto& [relative, node] : Subtree(folder)) {
        if (!relative.empty()) nodes[Trim(to) + relative] = node;
      }
      return 0;
    }
    if (!Exists(from)) return 2;
    std::wstring destination = Trim(to);
    if (Exists(destination)) destination += from.substr(Trim(from).rfind(L'\\'));
    for (const auto& [relative, node] : Subtree(from)) nodes[destination + relative] = node;
    return 0;
  }

  void CopyPartway(const std::wstring& from, const std::wstring& to) {
    std::wstring destination = Trim(to);
    if (Exists(destination)) destination += from.substr(Trim(from).rfind(L'\\'));
    const auto tree = Subtree(from);
    for (const auto& [relative, node] : tree) {
      nodes[destination + relative] = node;
      if (node.attributes == kFile) break;
    }
  }

  int Rename(const std::wstring& from, const std::wstring& to) {
    if (!Exists(from) || Exists(to)) return 2;
    std::vector<std::pair<std::wstring, Node>> moved;
    for (auto it = nodes.begin(); it != nodes.end();) {
      if (it->first == Trim(from) || Inside(it->first, Trim(from))) {
        moved.emplace_back(Trim(to) + it->first.substr(Trim(from).size()), it->second);
        it = nodes.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& [path, node] : moved) nodes[path] = node;
    return 0;
  }

  int Delete(const std::wstring& path) {
    if (!Exists(path)) return 2;
    for (auto it = nodes.begin(); it != nodes.end();) {
      it = (it->first == Trim(path) || Inside(it->first, Trim(path))) ? nodes.erase(it) : std::next(it);
    }
    return 0;
  }
};
