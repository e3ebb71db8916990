// A broken Kromalo.dll for the loader's tests. FAKE_KROMALO_NO_ENTRY: only ChangeImageAttr,
// so the loading entry point and Kromalo_Destroy are missing. FAKE_KROMALO_FAILS: every entry
// point, but each load fails and leaves a stray value in the out handle; the calls of
// Kromalo_Destroy are counted for the test.
#include <windows.h>

extern "C" {

__declspec(dllexport) BOOL WINAPI ChangeImageAttr(HBITMAP, const void*) { return FALSE; }

#ifdef FAKE_KROMALO_FAILS
static LONG destroy_calls = 0;
static LONG load_calls = 0;

__declspec(dllexport) BOOL WINAPI ChangeImageAttr_LoadFromFile(const wchar_t*, HBITMAP* bitmap, const void*) {
  ++load_calls;
  if (bitmap != nullptr) *bitmap = reinterpret_cast<HBITMAP>(static_cast<ULONG_PTR>(0xDEADBEEF));
  return FALSE;
}

__declspec(dllexport) void WINAPI Kromalo_Destroy() { ++destroy_calls; }

__declspec(dllexport) LONG WINAPI FakeKromalo_DestroyCalls() { return destroy_calls; }
__declspec(dllexport) LONG WINAPI FakeKromalo_LoadCalls() { return load_calls; }
#endif

}  // extern "C"
