// Sanitizer settings of the programs that read or write files through Open
// CASCADE (read by the sanitizer runtimes at start; unused in other builds).
//
// Debian's OCCT has no frame pointers: with the fast unwinder a leak's stack
// stops at OCCT's allocator, and no suppression could name it. The
// suppressions are OCCT's own once-per-process allocations, which it never
// frees: the first STEP or IGES reader or writer registers its translator's
// controller (its parameter table, its editors), and the STEP writer keeps
// a default placement. A request too large for any address space returns
// null, as the C library's would, so that OCCT raises its out-of-memory.
extern "C" {
__attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0:allocator_may_return_null=1";
}
__attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:STEPControl_Controller::Init\n"
         "leak:IGESControl_Controller::Init\n"
         "leak:STEPConstruct_ContextTool::GetDefaultAxis\n";
}
}
