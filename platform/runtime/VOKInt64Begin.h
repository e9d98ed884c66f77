// No include guard: included once before and VOKInt64End.h once after the
// declarations of a header (or the rest of a source file) that spells 64-bit
// integers the way other compilers do, "unsigned __int64".
//
// `unsigned` cannot qualify a typedef name, so the spelling needs a macro; a
// macro left defined would turn another SDK's later `typedef long long __int64;`
// into an error. Between the two headers `__int64` means `long long`; after
// VOKInt64End.h it is again whatever it was before (usually nothing), so such
// a typedef may come before or after our headers. A source file that spells
// the type itself includes this header after its other includes.
#pragma push_macro("__int64")
#undef __int64
// `__int64` as `long long`, up to VOKInt64End.h.
#define __int64 long long
