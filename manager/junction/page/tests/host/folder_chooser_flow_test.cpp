// The folder chooser's calls in order: OLE paired, the item list freed on every path, the
// path bounded by its buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "junction/page/folder_chooser_flow.h"

namespace junction_page {
namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kFalse = 1;                                       // already set up on this thread
// Negative as an int32, so RunFolderChooser treats OLE as not set up and skips ole_uninitialize.
constexpr int32_t kChangedMode = static_cast<int32_t>(0x80010106);  // another apartment kind
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000E);

struct Recorder {
  int32_t ole_result = kOk;
  bool chosen = true;
  bool has_path = true;
  std::wstring written = L"C:\\Users\\me\\Music";
  std::vector<std::string> log;
  // The address of item stands for the item list, so path_of and free_item log a "?" when they are
  // handed any other pointer.
  int item = 0;  // its address is the item list

  FolderChooserCalls Calls() {
    FolderChooserCalls calls;
    calls.ole_initialize = [this] {
      log.push_back("ole_initialize");
      return ole_result;
    };
    calls.ole_uninitialize = [this] { log.push_back("ole_uninitialize"); };
    calls.browse = [this]() -> void* {
      log.push_back("browse");
      return chosen ? &item : nullptr;
    };
    calls.path_of = [this](void* at, wchar_t* path, size_t capacity) {
      log.push_back(at == &item ? "path_of" : "path_of?");
      EXPECT_EQ(capacity, kChooserPathCapacity);
      // Copies at most capacity characters and adds no terminator itself; the zeroed buffer in
      // RunFolderChooser supplies it for shorter paths.
      for (size_t i = 0; i < capacity && i < written.size(); ++i) path[i] = written[i];
      return has_path;
    };
    calls.free_item = [this](void* at) { log.push_back(at == &item ? "free_item" : "free_item?"); };
    return calls;
  }
};

// Each case records the calls in order, so a missing free_item or an unpaired ole_uninitialize
// shows up as a log mismatch.
TEST(FolderChooserFlow, OlePairedAndItemFreedOnEveryPath) {
  using Log = std::vector<std::string>;
  struct Case {
    const char* name;
    int32_t ole;
    bool chosen, has_path;
    const wchar_t* result;
    Log log;
  } const cases[] = {
      {"chosen", kOk, true, true, L"C:\\Users\\me\\Music",
       {"ole_initialize", "browse", "path_of", "free_item", "ole_uninitialize"}},
      {"cancelled", kOk, false, true, L"", {"ole_initialize", "browse", "ole_uninitialize"}},
      {"no file-system path", kOk, true, false, L"",
       {"ole_initialize", "browse", "path_of", "free_item", "ole_uninitialize"}},
      {"OLE already set up: still paired", kFalse, true, true, L"C:\\Users\\me\\Music",
       {"ole_initialize", "browse", "path_of", "free_item", "ole_uninitialize"}},
      {"other apartment: not taken down", kChangedMode, true, true, L"C:\\Users\\me\\Music",
       {"ole_initialize", "browse", "path_of", "free_item"}},
      {"OLE failed, cancelled", kOutOfMemory, false, true, L"", {"ole_initialize", "browse"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder recorder;
    recorder.ole_result = c.ole;
    recorder.chosen = c.chosen;
    recorder.has_path = c.has_path;
    // A fresh Recorder per case keeps each log independent of the earlier cases.
    EXPECT_EQ(RunFolderChooser(recorder.Calls()), c.result);
    EXPECT_EQ(recorder.log, c.log);
  }
}

// path_of fills all 260 slots with 'x'. RunFolderChooser then zeroes the last one, which leaves
// 259 characters.
TEST(FolderChooserFlow, APathFillingTheWholeBufferIsCutAtItsEnd) {
  Recorder recorder;
  recorder.written = std::wstring(kChooserPathCapacity + 20, L'x');  // no terminating zero
  const std::wstring result = RunFolderChooser(recorder.Calls());
  EXPECT_EQ(result.size(), kChooserPathCapacity - 1);
  // Even with the cut, OLE is still taken down at the end.
  EXPECT_EQ(recorder.log.back(), "ole_uninitialize");
}

}  // namespace
}  // namespace junction_page
